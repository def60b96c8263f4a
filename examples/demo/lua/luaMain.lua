-- The demo's script main table; the game's scripts fill it in.
luaMain = {}

function luaMain.init()
    print("luaMain init")
end

return luaMain
