-- The demo's script main table; the game's scripts fill it in.
luaMain = {}

function luaMain.init()
    print("luaMain init")
    -- The theme for the whole run, a click at once, and a coin to the right a second later.
    local audio = CAudioMgr.Instance
    audio:PlayMusic("theme", true)
    audio:PlaySound("click", false, false)
    CDelayCallBack.AddDelayCallBack(SceneObject.Create("DemoSpeaker"), 1.0, "coin", function(name)
        audio:PlaySound3D(name, Vector3(3, 0, 0), 1, 10, false, false)
    end, nil)
end

return luaMain
