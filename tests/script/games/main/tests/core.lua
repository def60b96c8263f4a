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
  assert(a ~= nil and not IsDestroyed(a))
  assert(mgr:Recycle('bullets', a) == true)
  pool.maxCount = 3
  assert(pool.maxCount == 3)
  local b = pool:Allocate()
  assert(pool:Recycle(b))
  mgr:ClearSceneObjectPool('bullets')
  local ok, err = pcall(function() pool.poolName = 'x' end)
  assert(not ok)
end

function T.utility()
  assert(CUtility.Md5('abc') == '900150983cd24fb0d6963f7d28e17f72')
  local bytes = CUtility.String2Bytes('hi')
  assert(type(bytes) == 'string')                  -- byte arrays are Lua strings
  assert(CUtility.Bytes2String(bytes) == 'hi')
  assert(CUtility.Base642String(CUtility.String2Base64('quon')) == 'quon')
  local key = CAppConst.ENCODE_KEY
  assert(CUtility.Bytes2String(CUtility.DesDecrypt(CUtility.DesEncrypt(CUtility.String2Bytes('secret'), key), key)) == 'secret')
  local ok, err = pcall(CUtility.DesEncrypt, bytes, 'short')
  assert(not ok and err:find('DesEncrypt'), err)     -- a C++ error is a catchable Lua error
  assert(type(CUtility.GetPlatform()) == 'number' and type(CUtility.NetAvailable) == 'boolean')
  assert(CUtility.IsTouchOnUI() == false)            -- nil: no object given
  local folder = CAppConst.DataFileFolderPath
  CUtility.SaveFile('saved text', folder, 'note.txt')
  assert(CUtility.ReadFile(folder .. '/note.txt') == 'saved text')
  assert(CUtility.LenOfFile(folder .. '/note.txt') == 20)  -- UTF-16 bytes
  assert(#CUtility.Md5file(folder .. '/note.txt') == 32)
  assert(CUtility.ReadFile(folder .. '/none.txt') == '')
  ok, err = pcall(CUtility.CallNativeFunc, 'NoSuchHostClass', 'Call')   -- no param: nil is absent
  assert(not ok, 'a missing host class is an error')
end

return T
