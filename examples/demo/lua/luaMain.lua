-- The demo's script main table: started by the framework once every manager is ready, then
-- called every frame. It logs, talks to itself over the event bus, loads its page bundle in the
-- background, plays the theme and schedules work for later.
local EVENT_STARTED = 1001
local EVENT_SCORE = 1002

configMgr = { texts = { [1] = 'quon demo', [2] = 'Score' } }
function configMgr:getLanguage(id) return self.texts[id] or '' end

luaMain = { frames = 0, score = 0 }

function luaMain:init()
  print('luaMain init')
  CLuaBridge.Init()
  Log.Info('demo: ' .. CLuaBridge.GetLanguage(1) .. ' on platform ' .. CUtility.GetPlatform())

  local events = CEventMgr.Instance
  events:RegisterEvent(EVENT_STARTED, function(params)
    print('event ' .. EVENT_STARTED .. ': ' .. params[1])
  end, { 'registered default' })
  events:RegisterEvent(EVENT_SCORE, function(params)
    luaMain.score = luaMain.score + params[1]
    print(CLuaBridge.GetLanguage(2) .. ': ' .. luaMain.score)
  end)
  events:BroadcastEvent(EVENT_STARTED, false, { 'the game has started' })
  events:BroadcastEvent(EVENT_STARTED)

  -- The page bundle, in the background; its completion comes in a later frame.
  local info = CLoadInfo()
  info.assetBundleName = 'ui_main'
  info.resName = 'main_page'
  info.assetBundlePath = CAppConst.AssetBundleRootPath .. 'ui_main'
  info.resType = EResType.UI
  info.loadCompleted = function(resName, bundle, resType, otherInfo)
    print('loaded ' .. resName .. ' from ' .. (bundle and bundle.name or 'nothing'))
  end
  CResourceMgr.Instance:LoadResObject(info, true)

  -- The theme for the whole run, a click at once, and a coin to the right a second later.
  local audio = CAudioMgr.Instance
  audio:PlayMusic('theme', true)
  audio:PlaySound('click', false, false)
  local speaker = SceneObject.Create('DemoSpeaker')
  CDelayCallBack.AddDelayCallBack(speaker, 1.0, 'coin', function(name, object)
    audio:PlaySound3D(name, Vector3(3, 0, 0), 1, 10, false, false)
    print('delayed callback: ' .. name .. ' on ' .. object.name)
    CEventMgr.Instance:BroadcastEvent(EVENT_SCORE, false, { 10 })
  end, nil)
end

function luaMain:onUpdate() self.frames = self.frames + 1 end

function luaMain:onCoUpdate()
  if self.frames == 120 then
    print('two seconds of frames, score ' .. self.score)
  end
end

function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end

return luaMain
