// The module's static objects, in start-up order. All of them are defined here, at one
// initialisation priority, so that they are built in this order before anything else of
// the module runs and destroyed in reverse after everything else has gone.
#include "Startup.h"

#include "CodePageRegistry.h"
#include "ErrorManager.h"
#include "Init.h"
#include "Language.h"
#include "Probe.h"
#include "StringConvert.h"

#define STARTUP __attribute__((init_priority(1000)))

namespace {
constexpr uint32_t kn_MaxEvents = 64;
st_StartupEvent g_Log[kn_MaxEvents];
uint32_t g_LogCount;

uint32_t n_AliveSteps() {
  uint32_t n_State = 0;
  if (CT_ErrorManager::spco_Get()) n_State |= 1u << 8;
  if (sn_GetPlatformFamily() != 0) n_State |= 1u << 12;
  return n_State;
}

void v_Note(int32_t n_Step, int32_t b_Built) {
  if (g_LogCount < kn_MaxEvents) g_Log[g_LogCount++] = {n_Step, b_Built, n_AliveSteps()};
}

struct st_Mark {
  explicit st_Mark(int32_t n) : n_Step(n) { v_Note(n_Step, 1); }
  ~st_Mark() { v_Note(n_Step, 0); }
  int32_t n_Step;
};
}  // namespace

const st_StartupEvent* spcso_GetStartupLog(uint32_t* pn_Count) {
  if (pn_Count) *pn_Count = g_LogCount;
  return g_Log;
}

// Steps 4 to 7: the "CT_UString" record and prototype, the "CT_String" record and prototype.

// Step 8 and 9: the error manager.
STARTUP static CT_Init sco_ErrorManagerInit(&CT_ErrorManager::sv_Init);
STARTUP static st_Mark sco_Mark8(8);
STARTUP static CT_Exit sco_ErrorManagerExit("CT_ErrorManager", "sv_Exit", &CT_ErrorManager::sv_Exit);
STARTUP static st_Mark sco_Mark9(9);

// Steps 10 and 11: the "CT_CString" record and prototype.

// Step 12: the platform family code.
STARTUP static CT_Init sco_ProbeInit(&sv_ProbePlatform);
STARTUP static st_Mark sco_Mark12(12);

// Steps 13 and 14: CT_Language's code-page cache and system-locale list.
STARTUP CT_Language::st_CodePageCache CT_Language::sso_CodePageCache;
STARTUP static st_Mark sco_Mark13(13);
STARTUP CT_Language::st_LocaleList CT_Language::sso_SystemLocales;
STARTUP static st_Mark sco_Mark14(14);

// Step 15: the code-page registry.
STARTUP CT_CodePageRegistry CT_CodePageRegistry::sco_Registry;
STARTUP static st_Mark sco_Mark15(15);

// Step 16: the UTF-7 tables.
uint8_t CT_StringConvert::san_Utf7Shift[128];
int16_t CT_StringConvert::san_Base64Value[128];
STARTUP static CT_Init sco_Utf7Init(&CT_StringConvert::sv_InitUtf7Tables);
STARTUP static st_Mark sco_Mark16(16);
