#pragma once

#include "Export.h"

// Holds no data; kept for the exported interface of the class library.
class CT_StringTools {
 public:
  FOUNDATION_EXPORT CT_StringTools& operator=(const CT_StringTools& co_Other);
};
