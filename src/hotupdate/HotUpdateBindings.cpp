// Script view of the update screen: the game confirms its resource set.
#include "hotupdate/CHotUpdate.h"
#include "hotupdate/CUpdateRollback.h"
#include "platform/lua/LuaBind.h"

QUON_LUA_EXPOSURE(HotUpdate) {
    using namespace Framework;
    // A set installed by an update is kept for a rollback until the game has run 10 s; a game
    // that knows earlier that it works says so (true when a set waiting for it was confirmed).
    b.Class<CHotUpdate>("CHotUpdate")
        .Base<Platform::Component>()
        .Static("ConfirmUpdate", [] { return CUpdateRollback::ConfirmFromScript(); });
}
