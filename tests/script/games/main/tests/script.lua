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

-- The exposure table, member by member, in the form scripts use: statics with a dot,
-- instance members with a colon on Instance or an object, read-write properties as fields.
function T.exposure_table()
  local function statics(cls, names)
    for _, n in ipairs(names) do assert(type(_G[cls][n]) == 'function', cls .. '.' .. n) end
  end
  local function methods(obj, cls, names)
    for _, n in ipairs(names) do assert(type(obj[n]) == 'function', cls .. ':' .. n) end
  end
  local function fields(obj, cls, names)  -- read and write: written back unchanged
    for _, n in ipairs(names) do
      local ok, err = pcall(function() obj[n] = obj[n] end)
      assert(ok, cls .. '.' .. n .. ': ' .. tostring(err))
    end
  end
  statics('CAppConst', { 'HotUrl' })
  for _, n in ipairs({ 'DEBUG_MODE', 'UPDATE_MODE', 'ENCODE_LUA', 'ENCODE_KEY', 'UPDATE_URL', 'UPDATE_URL_TEST',
                       'APP_NAME', 'GAME_FRAME', 'RES_MUSIC_PREFIX', 'RES_SOUND_PREFIX', 'AssetBundleRootPath',
                       'LuaFilePath', 'DataFileFolderPath', 'AppContentPath' }) do
    assert(CAppConst[n] ~= nil, 'CAppConst.' .. n)
  end
  fields(CAppConst, 'CAppConst', { 'REVIEW_STATE' })
  statics('CUtility', { 'Md5', 'Md5file', 'LenOfFile', 'DesEncrypt', 'DesDecrypt', 'String2Bytes', 'Bytes2String',
                        'String2Binary', 'String2Base64', 'Base642String', 'SaveFile', 'ReadFile', 'IsTouchOnUI',
                        'GetLocalVersion', 'GetPlatform', 'CallNativeFunc', 'CallNativeFuncReturnValue',
                        'NativeCopyText', 'GoToAppSetting' })
  assert(type(CUtility.NetAvailable) == 'boolean')
  local pools = CSceneObjectPoolMgr.Instance
  methods(pools, 'CSceneObjectPoolMgr', { 'OnSingletonInit', 'CreateSceneObjectPool', 'Allocate', 'Recycle',
                                          'ClearSceneObjectPool', 'CreatePoolRoot', 'CheckIsExistPool' })
  local pool = pools:CreateSceneObjectPool(SceneObject.Create('exposed'), 'exposed', 1, 0)
  methods(pool, 'CSceneObjectPool', { 'Allocate', 'Recycle', 'Clear' })
  assert(pool.poolName == 'exposed')
  fields(pool, 'CSceneObjectPool', { 'maxCount' })
  methods(CLuaMgr.Instance, 'CLuaMgr', { 'Init', 'Dispose', 'GetLuaEnv' })
  statics('CLuaBridge', { 'Init', 'Dispose', 'GetLanguage' })
  statics('CDelayCallBack', { 'AddDelayCallBack' })
  methods(CEventMgr.Instance, 'CEventMgr', { 'Init', 'RegisterEvent', 'RemoveByUniqueId', 'RemoveByEventKey',
                                            'BroadcastEvent', 'Clear' })
  methods(CResourceMgr.Instance, 'CResourceMgr', { 'Init', 'UnloadAssetBundle', 'LoadResObject', 'LoadObject',
                                                  'LoadSprite', 'LoadAssetBundle', 'LoadSceneObject', 'LoadAudio',
                                                  'LoadSkeletonData', 'ResLoadTextAsset' })
  fields(CLoadInfo(), 'CLoadInfo', { 'assetBundle', 'assetBundleName', 'resName', 'assetBundlePath', 'resType',
                                     'loadCompleted', 'otherInfo' })
  for _, n in ipairs({ 'None', 'UI', 'Font', 'SceneObject', 'Atlas', 'Texture', 'Sprite', 'Scene' }) do
    assert(math.type(EResType[n]) == 'integer', 'EResType.' .. n)
  end
  methods(CAudioMgr.Instance, 'CAudioMgr', { 'Init', 'PlayMusic', 'StopMusic', 'PauseMusic', 'ResumeMusic',
                                            'PlaySound', 'PlaySound3D' })
  fields(CAudioMgr.Instance, 'CAudioMgr', { 'musicSwitch', 'soundSwitch' })
  statics('CYomiraStatisticsSDK', { 'InitSDK', 'CustomEvent' })
  local page = SceneObject.Create('exposedPage')
  assert(CCombinationAnimation ~= nil and page:FindComponent('CCombinationAnimation') == nil)
end

return T
