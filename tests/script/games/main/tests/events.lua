local T = {}

function T.event_bus()
  local mgr = CEventMgr.Instance
  local got = {}
  local id1 = mgr:RegisterEvent(7, function(p) got[#got + 1] = p end, { 'own', 1 })
  local id2 = mgr:RegisterEvent(7, function(p) got[#got + 1] = p end)
  assert(type(id1) == 'number' and id2 ~= id1)
  local shared = {}
  mgr:BroadcastEvent(7, false, { 'x', 2.5, shared })
  assert(#got == 2 and got[1][1] == 'x' and got[1][2] == 2.5 and got[1][3] == shared)
  got = {}
  mgr:BroadcastEvent(7)
  assert(got[1][1] == 'own' and got[1][2] == 1 and math.type(got[1][2]) == 'integer')
  assert(#got == 1)  -- the second handler got nil: no parameters anywhere
  got = {}
  mgr:BroadcastEvent(7, false, {})                        -- empty is not absent
  assert(#got == 2 and #got[1] == 0 and #got[2] == 0)
  mgr:RemoveByUniqueId(id1)
  got = {}
  mgr:BroadcastEvent(7, true, { 'last' })
  assert(#got == 1 and got[1][1] == 'last')
  got = {}
  mgr:BroadcastEvent(7, false, { 'gone' })
  assert(#got == 0)
  mgr:RegisterEvent(8, function() end)
  mgr:RemoveByEventKey(8)
  mgr:Clear()
  local ok, err = pcall(function() mgr:RegisterEvent(9) end)
  assert(not ok and err:find('needs a handler function'), err)
  ok, err = pcall(function() mgr:BroadcastEvent(7, false, { CLoadInfo() }) end)
  assert(not ok and err:find('a script value'), err)  -- records do not travel as event values
  ok, err = pcall(function() mgr:BroadcastEvent('seven') end)
  assert(not ok and err:find("bad argument #1 to 'BroadcastEvent'"), err)
end

function T.event_handler_errors_reach_the_broadcaster()
  local mgr = CEventMgr.Instance
  handlerRan = 0
  local bad = mgr:RegisterEvent(11, function() error('handler broke') end)
  mgr:RegisterEvent(11, function() handlerRan = handlerRan + 1 end)
  local ok, err = pcall(function() mgr:BroadcastEvent(11, true) end)
  assert(not ok and err:find('handler broke'), err)
  assert(handlerRan == 0)  -- the broadcast ended at the failing handler
  mgr:RemoveByUniqueId(bad)  -- isRemove did not happen: the second handler is still there
  mgr:BroadcastEvent(11)
  assert(handlerRan == 1)
end

return T
