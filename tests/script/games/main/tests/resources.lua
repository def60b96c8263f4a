local T = {}

function T.load_requests()
  assert(EResType.None == 0 and EResType.UI == 1 and EResType.Sprite == 6 and EResType.Scene == 7)
  local info = CLoadInfo()
  info.assetBundleName = 'ui_main'
  info.resName = 'main_page'
  info.resType = EResType.UI
  info.otherInfo = { 'a', 2 }
  assert(info.loadCompleted == nil and info.assetBundle == nil)
  local fn = function(resName, ab, resType, otherInfo) end
  info.loadCompleted = fn
  assert(info.loadCompleted == fn, 'the script function comes back')
  assert(info.assetBundleName == 'ui_main' and info.resType == 1)
  assert(info.otherInfo[1] == 'a' and info.otherInfo[2] == 2)
  info.otherInfo = nil
  assert(info.otherInfo == nil)
  local ok, err = pcall(function() info.resType = 'UI' end)
  assert(not ok and err:find('bad argument'), err)
end

function T.resource_manager_without_bundles()
  local mgr = CResourceMgr.Instance
  assert(mgr ~= nil)
  -- nothing packed in this storage folder: the manager answers with nothing
  assert(mgr:LoadAssetBundle('nothing_here') == nil)
  -- the manager's own errors reach the script as Lua errors
  local ok, err = pcall(function() return mgr:LoadObject('nothing_here', 'x') end)
  assert(not ok and err:find('CResourceMgr Error : nothing_here has no loaded bundle', 1, true), err)
  ok, err = pcall(function() mgr:LoadResObject(nil, false) end)
  assert(not ok and err:find('needs a CLoadInfo'), err)
end

return T
