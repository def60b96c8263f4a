local T = {}

function T.vectors_are_values()
  local v = Vector3(1, 2, 3)
  local w = v
  assert(v == Vector3(1, 2, 3) and v ~= Vector3(0, 0, 0))
  assert((v + Vector3(1, 1, 1)) == Vector3(2, 3, 4))
  assert((v * 2).z == 6)
  assert(Vector3().x == 0)
  local c = Color(1, 0.5, 0)
  assert(c.a == 1 and c.g == 0.5)
end

function T.scene_objects_are_handles()
  local o = SceneObject.Create('scripted')
  o.localPosition = Vector3(1, 2, 3)
  local p = o.localPosition
  p.x = 100                             -- a copy: the object keeps its position
  assert(o.localPosition.x == 1)
  local t = o.transform                 -- the object's placement, read and written through it
  t.localScale = Vector3(2, 2, 2)
  assert(o.localScale == Vector3(2, 2, 2) and t.sceneObject == o and t == o.transform)
  local child = SceneObject.Create('child')
  child:SetParent(o, false)
  assert(o:FindChild('child') == child and o.childCount == 1 and child.parent == o)
  assert(SceneObject.Find('scripted') == o)
  o:SetSwitchedOn(false)
  assert(not o.switchedOn and not child.activeWithParents)
  SceneObject.Destroy(o)
  assert(IsDestroyed(o) and IsDestroyed(child))
  local ok, err = pcall(function() return o.name end)
  assert(not ok and err:find('destroyed'), err)
  ok, err = pcall(function() return t.position end)
  assert(not ok and err:find('destroyed'), err)
end

function T.time_input_screen_log()
  assert(type(Time.deltaTime) == 'number' and Time.frameCount >= 0)
  assert(Input.GetMouseButton(0) == false and Input.touchCount == 0)
  assert(Screen.width > 0 and Screen.height > 0)
  Log.Warning('a warning from a script')
  local ok, err = pcall(function() Time.frameCount = 3 end)
  assert(not ok and err:find('not a writable property'), err)
end

function T.get_component_by_class_name()
  local o = SceneObject.Create('withDelay')
  CDelayCallBack.AddDelayCallBack(o, 1, 'x', function() end)
  assert(o:FindComponent('CDelayCallBack') ~= nil)
  assert(o:FindComponent('CDelayCallBack').sceneObject == o)
  local ok, err = pcall(function() return o:FindComponent('NoSuchClass') end)
  assert(not ok and err:find('not an exposed component class'), err)
end

function T.preferences()
  Preferences.Clear()
  assert(not Preferences.HasKey('best'))
  assert(Preferences.GetString('best') == '' and Preferences.GetString('best', 'none') == 'none')
  assert(Preferences.SetString('best', '42'))
  assert(Preferences.HasKey('best') and Preferences.GetString('best') == '42')
  assert(Preferences.DeleteKey('best') and not Preferences.HasKey('best'))
end

return T
