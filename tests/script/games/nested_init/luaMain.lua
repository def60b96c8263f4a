-- init, a module loaded by it and a finalizer each try to start the host again.
luaMain = {}
local function again(where)
    local ok, err = pcall(function() CLuaMgr.Instance:Init() end)
    print(where .. ' ' .. tostring(ok) .. ' ' .. tostring(err))
end
function luaMain:init()
    again('init')
    setmetatable({}, {__gc = function() again('finalizer') end})
    collectgarbage()
end
function luaMain:onUpdate() end
function luaMain:onCoUpdate() end
function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end
again('load')
