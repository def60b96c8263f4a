local T = {}

function T.lua_host()
  local mgr = CLuaMgr.Instance
  assert(mgr ~= nil and mgr:GetLuaEnv().isOpen)
  assert(require('ui/page') == 'page in ui folder')
  assert(require('ui.page') == 'page with a dot in its name')
  local ok, err = pcall(require, 'missing/module')
  assert(not ok and err:find("no file '.-/quon/lua/missing/module.lua'"), err)
end

function T.bridge_without_and_with_config()
  CLuaBridge.Dispose()
  assert(CLuaBridge.GetLanguage(1) == '')
  configMgr = { texts = { [1] = 'Hello', [2] = 'World' } }
  function configMgr:getLanguage(id) return self.texts[id] end
  CLuaBridge.Init()
  assert(CLuaBridge.GetLanguage(2) == 'World')
  CLuaBridge.Dispose()
  assert(CLuaBridge.GetLanguage(2) == '')
end

function T.delay_callback_arguments()
  local o = SceneObject.Create('delayed')
  CDelayCallBack.AddDelayCallBack(o, 0.05, 'asset', function(...) delayedArgs = table.pack(...) end, nil)
  local owner = {}
  local o2 = SceneObject.Create('delayedOwner')
  CDelayCallBack.AddDelayCallBack(o2, 0.05, 'asset2', function(...) ownedArgs = table.pack(...) end, owner)
  delayedOwner = owner
  local ok, err = pcall(CDelayCallBack.AddDelayCallBack, o, 'soon', 'x', function() end)
  assert(not ok and err:find("bad argument #2 to 'AddDelayCallBack'"), err)
end

return T
