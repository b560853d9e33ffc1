/*
 * Defines an assignment that copies nothing, because the class has no data.
 */
#include "StringTools.h"

CT_StringTools& CT_StringTools::operator=(const CT_StringTools&) { return *this; }
