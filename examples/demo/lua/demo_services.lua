-- The demo's services: the game server (log in, upload the save, fetch it back, ask the server
-- time), then an ad through the native host. Each step starts when the one before has
-- answered; every result text goes to the log.
local services = { player = 'demo' }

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
end

function services:onResult(text)
  print('game server: ' .. text)
  local name = resultName(text)
  local headers = { ['X-Player'] = self.player }
  if name == 'LoginSuccess' then
    headers['Content-Type'] = 'application/json'
    CTorvaneServerSDK.UploadGameData(self.url .. '/upload', headers, '{"level":3,"coins":120,"title":"勇者"}')
  elseif name == 'UploadDataSuccess' then
    CTorvaneServerSDK.RequestGameData(self.url .. '/data', headers)
  elseif name == 'GameDataSuccess' then
    CUtility.GetServerTime(self.url .. '/time', '{}', { ['Content-Type'] = 'application/json' }, function(time)
      print('server time: ' .. (time ~= '' and time or '(none)'))
      CYomiraAdSDK.ShowAd()
    end)
  end
end

function services:onAd(text)
  print('ad: ' .. text)
end

return services
