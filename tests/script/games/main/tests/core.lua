local T = {}

function T.app_const()
  assert(CAppConst.APP_NAME == 'quon' and CAppConst.GAME_FRAME == 45)
  assert(CAppConst.DEBUG_MODE == false and CAppConst.UPDATE_MODE == true and CAppConst.ENCODE_LUA == false)
  assert(#CAppConst.ENCODE_KEY == 8)
  assert(CAppConst.RES_MUSIC_PREFIX == 'music_' and CAppConst.RES_SOUND_PREFIX == 'sound_')
  assert(CAppConst.AssetBundleRootPath:sub(-6) == '/quon/')
  assert(CAppConst.LuaFilePath:sub(-10) == '/quon/lua/')
  assert(CAppConst.DataFileFolderPath:sub(-5) == '/data')
  assert(CAppConst.AppContentPath:sub(-1) == '/')
  assert(CAppConst.UPDATE_URL:sub(-1) == '?' and CAppConst.UPDATE_URL_TEST == CAppConst.UPDATE_URL)
  local hot = CAppConst.HotUrl()
  assert(hot:sub(1, #CAppConst.UPDATE_URL) == CAppConst.UPDATE_URL)
  assert(hot:sub(#CAppConst.UPDATE_URL + 1):match('^%d+$'))
  assert(CAppConst.REVIEW_STATE == false)
  CAppConst.REVIEW_STATE = true
  assert(CAppConst.REVIEW_STATE == true)
  local ok, err = pcall(function() CAppConst.APP_NAME = 'x' end)
  assert(not ok, 'constants are read-only')
  ok, err = pcall(function() CAppConst.LuaFilePath = 'x' end)
  assert(not ok and err:find('not a writable property'), err)
end

function T.scene_object_pools()
  local mgr = CSceneObjectPoolMgr.Instance
  local template = SceneObject.Create('bullet')
  local pool = mgr:CreateSceneObjectPool(template, 'bullets', 2, 1)
  assert(pool.poolName == 'bullets' and pool.maxCount == 2)
  assert(mgr:CheckIsExistPool('bullets') and not mgr:CheckIsExistPool('none'))
  local a = mgr:Allocate('bullets')
  assert(a ~= nil and not IsMissing(a))
  assert(mgr:Recycle('bullets', a) == true)
  pool.maxCount = 3
  assert(pool.maxCount == 3)
  local b = pool:Allocate()
  assert(pool:Recycle(b))
  mgr:ClearSceneObjectPool('bullets')
  local ok, err = pcall(function() pool.poolName = 'x' end)
  assert(not ok)
end

return T
