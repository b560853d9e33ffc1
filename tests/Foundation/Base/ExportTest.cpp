/*
 * Loads the built module and looks up mangled C++ names, checking that some members can be found
 * from outside and others cannot.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The module exports the listed members and keeps the rest inside.
TEST(ModuleExports, OnlyTheListedMembersAreVisible) {
  // RTLD_LOCAL keeps the module's symbols out of the global scope, so the lookups go through this
  // handle.
  void* pv = dlopen(SUBSTITUTIONS_MODULE, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(pv, nullptr) << dlerror();
  // The names encode the parameter types: Ejj stands for two unsigned ints. Changing a signature
  // therefore changes the name and fails here, even if the member is still exported.
  for (const char* name : {"_ZN9CT_BufferC1Ev", "_ZN9CT_BufferC1Ejj", "_ZN9CT_BufferC1EPKvjj", "_ZN9CT_BufferC1EPKS_",
                           "_ZN9CT_BufferaSERKS_", "_ZNK9CT_Buffer11n_GetGrowthEv", "_ZN9CT_Buffer6qv_GetEv",
                           "_ZN9CT_Buffer12v_SetMinSizeEji", "_ZN9CT_Buffer6v_InitEv", "_ZN9CT_Buffer6v_NullEv",
                           "_ZNK9CT_Buffer11pso_GetDataEv", "_ZNK12CT_VoidArray10n_GetCountEv",
                           "_ZN12CT_VoidArray6v_ExitEv", "_ZN12CT_VoidArrayaSERKS_", "_ZN7CT_InitC1EPFvvE",
                           "_ZN7CT_ExitD1Ev", "_ZNK7CT_Type12qccz_GetNameEv", "_ZTV7CT_Type", "_ZN7CT_TypeC1ERKS_",
                           "_ZN15CT_ErrorManager8spco_GetEv", "_ZNK15CT_ErrorManager12b_IsSetErrorEv",
                           "_ZNK15CT_ErrorManager11n_GetThreadEv", "_ZN8st_erroraSERKS_", "_ZN10st_mapItemaSERKS_"})
    EXPECT_NE(dlsym(pv, name), nullptr) << name;
  for (const char* name : {"_ZN9CT_Buffer7v_WriteEPKvjj", "_ZN9CT_Buffer10v_SetSizeEji", "_ZN12CT_VoidArray5v_AddEPKv",
                           "_ZNK7CT_Type8pcv_FindEPKvPKS_", "_ZN15CT_ErrorManager16v_SetSystemErrorEv"})
    EXPECT_EQ(dlsym(pv, name), nullptr) << name;
  dlclose(pv);
}

}  // namespace
