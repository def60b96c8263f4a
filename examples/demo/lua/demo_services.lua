-- The demo's services: the game server (log in, upload the save, fetch it back, ask the server
-- time), then an ad through the native host. Each request starts when the one before has
-- answered. Answers arrive when the network delivers them, so the results are kept and logged
-- together at a fixed point of game time (and any later one when it comes): the demo's log
-- stays the same from run to run.
local services = { player = 'demo', results = {}, reportAt = 8.0 }

local function resultName(text) return text:match('^[^|]*') end

function services.start()
  services.url = Preferences.GetString('demo.gameServer', '')
  if services.url == '' then
    print('services: no game server for this run')
    return
  end
  CTorvaneServerSDK.InitSDK(services, services.onResult)
  CYomiraAdSDK.InitSDK(services, services.onAd)
  CTorvaneServerSDK.Login(services.url .. '/login', {}, 'player=' .. services.player .. '&client=quon')
  CDelayCallBack.AddDelayCallBack(SceneObject.Create('DemoServices'), services.reportAt, 'report',
    function() services:report() end, nil)
end

function services:note(line)
  if self.reported then print(line) else self.results[#self.results + 1] = line end
end

function services:report()
  self.reported = true
  print(string.format('services at %.2f s: %d answers from the game server', Time.time, #self.results))
  for _, line in ipairs(self.results) do print(line) end
  if self.timeAnswered then CYomiraAdSDK.ShowAd() end
end

function services:onResult(text)
  self:note('game server: ' .. text)
  local name = resultName(text)
  local headers = { ['X-Player'] = self.player }
  if name == 'LoginSuccess' then
    headers['Content-Type'] = 'application/json'
    CTorvaneServerSDK.UploadGameData(self.url .. '/upload', headers, '{"level":3,"coins":120,"title":"勇者"}')
  elseif name == 'UploadDataSuccess' then
    CTorvaneServerSDK.RequestGameData(self.url .. '/data', headers)
  elseif name == 'GameDataSuccess' then
    CUtility.GetServerTime(self.url .. '/time', '{}', { ['Content-Type'] = 'application/json' }, function(time)
      -- The day, not the second: the log of a run reads the same however long its requests took.
      local seconds = tonumber(time)
      self:note('server time: ' .. (seconds and os.date('!%Y-%m-%d (UTC)', seconds) or '(none)'))
      self.timeAnswered = true
      if self.reported then CYomiraAdSDK.ShowAd() end
    end)
  end
end

function services:onAd(text)
  print('ad: ' .. text)
end

return services
