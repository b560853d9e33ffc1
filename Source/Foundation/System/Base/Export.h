// The class library's interface: FOUNDATION_EXPORT marks its members, FOUNDATION_LOCAL the
// members of such a class that are not part of it. A class whose virtual table belongs to the
// interface carries FOUNDATION_EXPORT itself. The module itself exports only its entry points
// (component/Substitutions.map): the class library is compiled into it, not offered by it.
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
