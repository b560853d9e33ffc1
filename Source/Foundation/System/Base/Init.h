#pragma once

#include "Export.h"

// Start-up and exit registration: a static CT_Init runs its function when it is built, a
// static CT_Exit runs its function when it is destroyed.
class CT_Init {
 public:
  FOUNDATION_EXPORT explicit CT_Init(void (*pfn_Start)());
  FOUNDATION_EXPORT CT_Init(const char* qccz_Class, const char* qccz_Function, void (*pfn_Start)());
  FOUNDATION_EXPORT CT_Init& operator=(const CT_Init& co_Other);
};

class CT_Exit {
 public:
  FOUNDATION_EXPORT CT_Exit(const char* qccz_Class, const char* qccz_Function, void (*pfn_Exit)());
  FOUNDATION_EXPORT ~CT_Exit();
  FOUNDATION_EXPORT CT_Exit& operator=(const CT_Exit& co_Other);

 private:
  const char* qccz_Class;
  const char* qccz_Function;
  void (*pfn_Exit)();
};
