local T = {}

function T.audio()
  local audio = CAudioMgr.Instance
  assert(audio ~= nil)
  local before = audio.musicSwitch
  audio.musicSwitch = not before
  assert(audio.musicSwitch == not before)
  audio.musicSwitch = before
  audio.soundSwitch = false
  assert(audio.soundSwitch == false)
  -- PlaySound3D takes a position or an object to follow; anything else is no overload
  local ok, err = pcall(function() audio:PlaySound3D('coin', 'here', 1, 10, false, false) end)
  assert(not ok and err:find("no overload of 'PlaySound3D'"), err)
end

return T
