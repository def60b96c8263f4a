luaMain = {}
local broken = nil
broken.field = 1
