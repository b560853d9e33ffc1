// The module's static objects, in start-up order. All of them are defined here, at one
// initialisation priority, so that they are built in this order before anything else of
// the module runs and destroyed in reverse after everything else has gone.
#include "Startup.h"

#include "CString.h"
#include "CodePageRegistry.h"
#include "ErrorManager.h"
#include "Init.h"
#include "Language.h"
#include "Probe.h"
#include "String.h"
#include "StringConvert.h"
#include "UString.h"

#define STARTUP __attribute__((init_priority(1000)))

namespace {
constexpr uint32_t kn_MaxEvents = 64;
st_StartupEvent g_Log[kn_MaxEvents];
uint32_t g_LogCount;
uint32_t g_MarksUp;  // bit k: mark k stands, so the object of step k is alive

// A record is read only while the mark after it stands: before and after that the record
// may not be built or may be gone. Its prototype is alive while the record lists members.
bool b_Completed(int32_t n_RecordStep, const CT_Type* pcco_Type) {
  return (g_MarksUp >> n_RecordStep & 1u) && pcco_Type->n_GetTypes() != 0;
}

uint32_t n_AliveSteps() {
  uint32_t n_State = 0;
  if (b_Completed(4, CT_UString::spcco_GetType())) n_State |= 1u << 5;
  if (b_Completed(6, CT_String::spcco_GetType())) n_State |= 1u << 7;
  if (b_Completed(10, CT_CString::spcco_GetType())) n_State |= 1u << 11;
  if (CT_ErrorManager::spco_Get()) n_State |= 1u << 8;
  if (sn_GetPlatformFamily() != 0) n_State |= 1u << 12;
  return n_State;
}

void v_Note(int32_t n_Step, int32_t b_Built) {
  if (g_LogCount < kn_MaxEvents) g_Log[g_LogCount++] = {n_Step, b_Built, n_AliveSteps()};
}

struct st_Mark {
  explicit st_Mark(int32_t n) : n_Step(n) {
    g_MarksUp |= 1u << n_Step;
    v_Note(n_Step, 1);
  }
  ~st_Mark() {
    v_Note(n_Step, 0);
    g_MarksUp &= ~(1u << n_Step);
  }
  int32_t n_Step;
};
}  // namespace

const st_StartupEvent* spcso_GetStartupLog(uint32_t* pn_Count) {
  if (pn_Count) *pn_Count = g_LogCount;
  return g_Log;
}

// Steps 4 to 7: the "CT_UString" record and prototype, the "CT_String" record and prototype.
// Each record is built right before its prototype, which completes it.
STARTUP CT_Type CT_UString::sco_Type("CT_UString", &CT_UString::sco_Prototype, sizeof(CT_UString));
STARTUP static st_Mark sco_Mark4(4);
STARTUP CT_UString CT_UString::sco_Prototype(&CT_UString::sco_Type);
STARTUP static st_Mark sco_Mark5(5);
STARTUP CT_Type CT_String::sco_Type("CT_String", &CT_String::sco_Prototype, sizeof(CT_String));
STARTUP static st_Mark sco_Mark6(6);
STARTUP CT_String CT_String::sco_Prototype(&CT_String::sco_Type);
STARTUP static st_Mark sco_Mark7(7);

// Step 8 and 9: the error manager.
STARTUP static CT_Init sco_ErrorManagerInit(&CT_ErrorManager::sv_Init);
STARTUP static st_Mark sco_Mark8(8);
STARTUP static CT_Exit sco_ErrorManagerExit("CT_ErrorManager", "sv_Exit", &CT_ErrorManager::sv_Exit);
STARTUP static st_Mark sco_Mark9(9);

// Steps 10 and 11: the "CT_CString" record and prototype.
STARTUP CT_Type CT_CString::sco_Type("CT_CString", &CT_CString::sco_Prototype, sizeof(CT_CString));
STARTUP static st_Mark sco_Mark10(10);
STARTUP CT_CString CT_CString::sco_Prototype(&CT_CString::sco_Type);
STARTUP static st_Mark sco_Mark11(11);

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
