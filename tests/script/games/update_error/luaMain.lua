luaMain = { updates = 0, coUpdates = 0 }
function luaMain:init() end
function luaMain:onUpdate()
  self.updates = self.updates + 1
  if self.updates == 2 then error('frame two breaks') end
end
function luaMain:onCoUpdate() self.coUpdates = self.coUpdates + 1 end
function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end
