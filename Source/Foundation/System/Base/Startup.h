#pragma once

#include <stdint.h>

// The module's static objects are built in one place, in a fixed order, and destroyed in
// reverse. A mark after each step notes when the step's object was built and, at exit,
// when the objects after it are gone, so the order can be checked from outside.
struct st_StartupEvent {
  int32_t n_Step;    // the step whose object stands right before the mark
  int32_t b_Built;   // 1 while starting up, 0 while exiting
  uint32_t n_State;  // bit k set: step k's object was alive at that moment
};

const st_StartupEvent* spcso_GetStartupLog(uint32_t* pn_Count);
