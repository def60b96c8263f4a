-- The demo's particles: once the main page has slid in, a coin sound and with it a burst of sparks
-- over the page (a UI particle system, so the sparks are quads of the page's own UI mesh); and four
-- discs in the scene that overlap and are drawn by their height, the lower in front
-- (CSpriteRendererSortLayer), the reverse of their order in the data.
local BUNDLE = 'fx_particles'
local BURST_DELAY = 0.5  -- the page's enter animation takes this long

particlesPage = {}

-- Loads the bundle at once (a second background load beside the main page's would make the
-- order of the two depend on the machine); the discs go up, the burst waits on the main page.
function particlesPage:open()
  local info = CLoadInfo()
  info.assetBundleName = BUNDLE
  info.resName = 'height_sprites'
  info.assetBundlePath = CAppConst.AssetBundleRootPath .. BUNDLE
  info.resType = EResType.UI
  info.loadCompleted = function(resName, bundle)
    if not bundle then return end
    self.bundle = bundle
    self.discs = SceneObject.Clone(bundle:LoadTemplate(resName), nil)
    print('particles: discs ordered by height')
    self:attach(self.page)
  end
  CResourceMgr.Instance:LoadResObject(info, false)
end

-- The burst rides on the main page (and goes with it); whichever of the two loads last adds it.
function particlesPage:attach(page)
  self.page = page
  if not page or IsDestroyed(page) or not self.bundle or self.effect then return end
  self.effect = SceneObject.Clone(self.bundle:LoadTemplate('coin_burst'), page)
  self.sparks = self.effect:FindChild('Sparks'):FindComponent('ParticleSystem')
  CDelayCallBack.AddDelayCallBack(self.effect, BURST_DELAY, 'coin', function(name) self:burst(name) end, nil)
end

function particlesPage:burst(sound)
  if IsDestroyed(self.sparks) then return end  -- the page has gone
  CAudioMgr.Instance:PlaySound(sound, false, false)
  self.sparks:Play()
  print(string.format('particles: %s and a burst at %.2f s', sound, Time.time))
end

return particlesPage
