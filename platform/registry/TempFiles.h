// The temporary files the registry's writers write the new file into before renaming it
// over the old one. A writer killed between the two leaves its file behind; the next
// writer removes it.
#pragma once

#include <string>

namespace platform_registry {

// <registry>.tmp.<pid>.<start>.<n>: the writer's process, the time it started (so that a
// process given the same identifier later is not taken for the writer) and a count.
std::string TempFileName(const std::string& registry, unsigned count);

// Removes the temporary files of writers that no longer run, never one of a live writer.
// The caller holds the file lock exclusively, so no writer is between write and rename.
void RemoveStaleTempFiles(const std::string& registry);

}  // namespace platform_registry
