// What a platform's automation runtime supplies to the portable layer, and
// nothing more: starting and stopping itself on the calling thread, and new
// instances of its own classes by ProgID. The counting of initialisations,
// the class overrides and the start of a new object are the layer's.
// One implementation file per runtime (automation_local.cpp, automation_com.cpp).
#pragma once

#include <string_view>

#include "regex/variant.h"

namespace sl::automation::runtime {

enum class Level {
  kCom,  // the object runtime alone
  kOle,  // the object runtime with the rest of OLE, as the shell starts it
};

// Called once for every counted initialisation and once for every
// uninitialisation that balances one, in that order.
void Start(Level level);
void Stop(Level level);

// A new instance of the class registered under `progId`, not yet running;
// none when there is no such class or it cannot be made.
ObjectRef CreateInstance(std::string_view progId);

}  // namespace sl::automation::runtime
