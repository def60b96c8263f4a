-- The test game: keeps a record of every call the host makes, and runs the script-side tests
-- of the exposed classes (tests/*.lua) when the C++ side asks for them.
luaMain = { calls = {}, frames = 0 }

function luaMain:init()
  self.calls[#self.calls + 1] = 'init'
  print('luaMain init')
end

function luaMain:onUpdate()
  self.frames = self.frames + 1
  self.calls[#self.calls + 1] = 'onUpdate'
end

function luaMain:onCoUpdate() self.calls[#self.calls + 1] = 'onCoUpdate' end
function luaMain:onFixedUpdate() self.calls[#self.calls + 1] = 'onFixedUpdate' end
function luaMain:onLateUpdate() self.calls[#self.calls + 1] = 'onLateUpdate' end

-- tests: name -> function; a failing assert fails that test
scriptTests = {}
for _, module in ipairs({ 'tests/engine', 'tests/script', 'tests/core', 'tests/events', 'tests/resources', 'tests/audio' }) do
  for name, fn in pairs(require(module)) do scriptTests[name] = fn end
end
