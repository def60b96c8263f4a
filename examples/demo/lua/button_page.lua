-- The demo's button page: the framework's buttons at work. Play tells a tap from a double tap,
-- Hold answers a long press, Mode switches its display state, and the badge takes presses only
-- where it is not transparent (a press on its clear corner reaches the backdrop behind it).
-- It opens at 9 s, over the lists page once that has had its drags; the presses come from the
-- demo's game timeline (game_input.txt, game frames).
local buttonPage = {}

local function say(what)
  print(string.format('button page at %.2f s: %s', Time.time, what))
  if buttonPage.status then buttonPage.status.text = what end
end

local function button(page, name)
  return page:FindChild(name):FindComponent('CUIButton')
end

function buttonPage:build(page)
  self.status = page:FindChild('ButtonStatus'):FindComponent('Text')
  local play = button(page, 'PlayButton')
  play:AddClick(function() say('Play tapped once (after the double-tap window)') end, false)
  play:AddDoubleClick(function() say('Play double-tapped') end, false)

  local hold = button(page, 'HoldButton')
  hold:AddLongPress(function() say('Hold long-pressed') end, false)
  hold:AddClick(function() say('Hold tapped') end, false)

  local mode = button(page, 'ModeButton')
  mode:AddClick(function()
    mode:SetShowState(1 - mode.stateIndex)
    say('Mode shows state ' .. mode.stateIndex .. ' (' .. mode.buttonStateGroup[mode.stateIndex + 1].name .. ')')
  end, false)

  button(page, 'Badge'):AddClick(function() say('badge pressed where it is opaque') end, false)
  button(page, 'BadgeBackdrop'):AddClick(function()
    say("backdrop pressed: the badge's transparent corner let the press through")
  end, false)
  -- The title's text comes from its text key at the page's first frame.
  CDelayCallBack.AddDelayCallBack(page, 0.01, 'title', function()
    say('open, titled "' .. page:FindChild('ButtonTitle'):FindComponent('CUIText').text .. '"')
  end, nil)
end

function buttonPage:open()
  CDelayCallBack.AddDelayCallBack(SceneObject.Create('ButtonPageOpener'), 9.0, 'open', function() self:load() end, nil)
end

function buttonPage:load()
  local info = CLoadInfo()
  info.assetBundleName = 'ui_buttons'
  info.resName = 'button_page'
  info.assetBundlePath = CAppConst.AssetBundleRootPath .. 'ui_buttons'
  info.resType = EResType.UI
  info.loadCompleted = function(resName, bundle)
    if not bundle then return end
    self.page = SceneObject.Clone(bundle:LoadTemplate(resName), nil)
    self:build(self.page)
  end
  -- Loaded at once, so the page is up at the time its presses count on.
  CResourceMgr.Instance:LoadResObject(info, false)
end

return buttonPage
