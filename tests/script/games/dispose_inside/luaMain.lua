luaMain = { updates = 0 }
function luaMain:init()
  local o = SceneObject.Create('timer')
  -- a callback of this environment that outlives it
  CDelayCallBack.AddDelayCallBack(o, 0.5, 'late', function() end)
end
function luaMain:onUpdate()
  self.updates = self.updates + 1
  CLuaMgr.Instance:Dispose()
  -- the state is still usable until this call returns
  self.after = CAppConst.APP_NAME
end
function luaMain:onCoUpdate() error('onCoUpdate must not run after Dispose') end
function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end
