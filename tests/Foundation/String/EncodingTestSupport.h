#pragma once

#include <string>
#include <thread>
#include <vector>

#include "ErrorManager.h"
#include "StringConvert.h"

namespace encoding_test {

// The source lines recorded on the calling thread's error record, oldest first.
inline std::vector<int32_t> RecordedLines() {
  std::vector<int32_t> lines;
  const CT_ErrorManager* manager = CT_ErrorManager::spco_Get();
  const st_error* record = manager ? manager->pcso_GetError() : nullptr;
  for (const st_location* at = record ? record->pso_FirstLocation : nullptr; at; at = at->pso_Next)
    lines.push_back(at->n_Line);
  return lines;
}

// Runs the body on a thread of its own, so that it starts without an error record.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread thread(body);
  thread.join();
}

inline std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

}  // namespace encoding_test
