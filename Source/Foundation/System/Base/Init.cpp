/*
 * Ties plain functions to object lifetimes, so that building or destroying a static object calls
 * one; a null function is skipped.
 */
#include "Init.h"

CT_Init::CT_Init(void (*pfn_Start)()) {
  if (pfn_Start) pfn_Start();
}

// The two names are accepted but not stored.
CT_Init::CT_Init(const char*, const char*, void (*pfn_Start)()) {
  if (pfn_Start) pfn_Start();
}

CT_Init& CT_Init::operator=(const CT_Init&) { return *this; }

CT_Exit::CT_Exit(const char* qccz_ClassName, const char* qccz_FunctionName, void (*pfn_ExitFunction)())
    : qccz_Class(qccz_ClassName), qccz_Function(qccz_FunctionName), pfn_Exit(pfn_ExitFunction) {}

CT_Exit::~CT_Exit() {
  if (pfn_Exit) pfn_Exit();
}

CT_Exit& CT_Exit::operator=(const CT_Exit& co_Other) {
  qccz_Class = co_Other.qccz_Class;
  qccz_Function = co_Other.qccz_Function;
  pfn_Exit = co_Other.pfn_Exit;
  return *this;
}
