// The module is built with hidden visibility; FOUNDATION_EXPORT marks what it exports.
// A class whose virtual table is exported carries FOUNDATION_EXPORT itself, and its members
// that stay inside the module carry FOUNDATION_LOCAL.
#pragma once

// The Windows module exports only its entry points (its module-definition file), so there
// both mark nothing.
#ifdef _WIN32
#define FOUNDATION_EXPORT
#define FOUNDATION_LOCAL
#else
#define FOUNDATION_EXPORT __attribute__((visibility("default")))
#define FOUNDATION_LOCAL __attribute__((visibility("hidden")))
#endif
