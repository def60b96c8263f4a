luaMain = {}
function luaMain:init() error('init failed') end
function luaMain:onUpdate() updated = true end
function luaMain:onCoUpdate() end
function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end
