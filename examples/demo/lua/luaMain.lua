-- The demo's script main table: started by the framework once every manager is ready, then
-- called every frame. It logs, talks to itself over the event bus, opens and closes its main
-- page, plays the theme and schedules work for later.
require 'particles_page'
require 'painting_page'

local EVENT_STARTED = 1001
local EVENT_SCORE = 1002
local buttonPage = require 'button_page'

configMgr = { texts = { [1] = 'quon demo', [2] = 'Score', [3] = 'Buttons' } }
function configMgr:getLanguage(id) return self.texts[id] or '' end

-- The main page: its bundle loads in the background, the page is built from the bundle's
-- template, and the page's combination animation plays its enter animation by itself and reports
-- enterCall and exitCall to this table (its field "this").
local PAGE_BUNDLE = 'ui_main'
mainPage = {}
mainPage.this = mainPage

function mainPage:open()
  local info = CLoadInfo()
  info.assetBundleName = PAGE_BUNDLE
  info.resName = 'main_page'
  info.assetBundlePath = CAppConst.AssetBundleRootPath .. PAGE_BUNDLE
  info.resType = EResType.UI
  info.loadCompleted = function(resName, bundle, resType, otherInfo)
    print('loaded ' .. resName .. ' from ' .. (bundle and bundle.name or 'nothing'))
    if not bundle then return end
    self.bundle = bundle
    -- The page goes on a canvas of its own, drawn over the lists.
    self.root = self.root or SceneObject.Clone(bundle:LoadTemplate('ui_root'), nil)
    self.object = SceneObject.Clone(bundle:LoadTemplate(resName), self.root)
    self.anim = self.object:FindComponent('CCombinationAnimation')
    self.anim:SetLuaTable(self)
    particlesPage:attach(self.object)
    self:log('opened')
  end
  CResourceMgr.Instance:LoadResObject(info, true)
end

function mainPage:log(what)
  print(string.format('%s at %.2f s: %s at %s', what, Time.time, self.object.name, tostring(self.object.localPosition)))
end

-- The enter animation has finished: the page stays up a second, then plays its exit animation.
function mainPage:enterCall()
  self:log('enterCall')
  CDelayCallBack.AddDelayCallBack(self.object, 1.0, 'close', function() self.anim:ExecuteAnimation(false) end, nil)
end

-- The exit animation has finished: the page goes and its bundle is given back; the resource
-- manager unloads it in a later frame.
function mainPage:exitCall()
  self:log('exitCall')
  CAudioMgr.Instance:PlaySound('hit', false, false)
  SceneObject.Destroy(self.object)
  CResourceMgr.Instance:UnloadAssetBundle(PAGE_BUNDLE)
  print('released ' .. PAGE_BUNDLE)
  self.released = true
end

function mainPage:onUpdate()
  if self.released and not self.bundle.isLoaded then
    print(string.format('%s unloaded at %.2f s', PAGE_BUNDLE, Time.time))
    self.released, self.bundle = false, nil
  end
end

local listPage = require 'list_page'

-- `luaMain or`: under quon run --watch this file runs again when it changes; the table it made
-- the first time stays, with what the game keeps in it, and only its functions are replaced.
luaMain = luaMain or { frames = 0, score = 0 }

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

  mainPage:open()
  particlesPage:open()
  listPage:open()
  require('demo_services').start()
  buttonPage:open()
  -- The painting page once the main page has come and gone, before the buttons page.
  CDelayCallBack.AddDelayCallBack(SceneObject.Create('PaintingOpener'), 3.0, 'painting', function() paintingPage:open() end, nil)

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

function luaMain:onUpdate()
  self.frames = self.frames + 1
  mainPage:onUpdate()
  listPage:onUpdate()
  paintingPage:onUpdate()
end

function luaMain:onCoUpdate()
  if self.frames == 120 then
    print('two seconds of frames, score ' .. self.score)
  end
end

function luaMain:onFixedUpdate() end
function luaMain:onLateUpdate() end

-- quon run --watch: a module ran again, or a bundle was replaced (its next load reads the new
-- file); a page could be opened again here to show what changed.
function luaMain:onReload(name)
  print('reloaded ' .. name)
end

return luaMain
