#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A host finds the module's entry points and its resource table by name, and nothing of the
// class library under it: Foundation's members, once exported, stay inside the module.
TEST(ModuleExports, OnlyTheEntryPointsAreVisible) {
  void* pv = dlopen(SUBSTITUTIONS_MODULE, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(pv, nullptr) << dlerror();
  for (const char* name :
       {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer", "PlatformModuleResources"})
    EXPECT_NE(dlsym(pv, name), nullptr) << name;
  for (const char* name : {"_ZN9CT_BufferC1Ev", "_ZN9CT_BufferaSERKS_", "_ZNK12CT_VoidArray10n_GetCountEv",
                           "_ZN7CT_InitC1EPFvvE", "_ZTV7CT_Type", "_ZN15CT_ErrorManager8spco_GetEv",
                           "_ZN9CT_Buffer7v_WriteEPKvjj", "_ZN15CT_ErrorManager16v_SetSystemErrorEv"})
    EXPECT_EQ(dlsym(pv, name), nullptr) << name;
  dlclose(pv);
}

}  // namespace
