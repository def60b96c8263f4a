-- The painting page: a canvas of its own with a board to paint on. A tween helper scales the
-- board in; the page then plays its own input timeline into the painting, one position a frame
-- (slow at first and fast at the end, so the brush thins), saves the surface as a PNG in the data
-- folder and fades itself out. The board takes no pointer events: the demo's drags meant for the
-- lists page below go through it.
local PAGE_BUNDLE = 'ui_painting'
local STROKE_INPUTS = 60
local PNG_NAME = 'painting.png'

paintingPage = {}

-- Input i of the stroke, in screen pixels: an S across the board, its travel growing with the
-- cube of the time, so the first inputs barely move and the last ones leap.
local function strokePoint(i)
  local u = (i / STROKE_INPUTS) ^ 3
  local w, h = Screen.width, Screen.height
  return Vector3(w / 2 + 230 * math.sin(u * 3 * math.pi), h / 2 - 330 + 660 * u, 0)
end

function paintingPage:open()
  self.helper = self.helper or CTweenHelper()
  local info = CLoadInfo()
  info.assetBundleName = PAGE_BUNDLE
  info.resName = 'painting_page'
  info.assetBundlePath = CAppConst.AssetBundleRootPath .. PAGE_BUNDLE
  info.resType = EResType.UI
  info.loadCompleted = function(resName, bundle)
    if not bundle then return end
    self.object = SceneObject.Clone(bundle:LoadTemplate(resName), nil)
    self.board = self.object:FindChild('Board')
    self.painting = self.board:FindComponent('Painting')
    self.board.localScale = Vector3(0, 0, 0)
    self.helper:ScaleXYZ(self.board, Vector3(1, 1, 1), Ease.OutBack, 0.4, function() self:opened() end, 0)
  end
  CResourceMgr.Instance:LoadResObject(info, true)
end

function paintingPage:opened()
  print(string.format('painting page open at %.2f s', Time.time))
  self.isOpen, self.input = true, 0
end

-- The stroke has ended: the page stays up a moment, then saves the surface and fades out.
function paintingPage:close()
  self.isOpen = false
  local path = CAppConst.DataFileFolderPath .. '/' .. PNG_NAME
  if self.painting:SaveToPng(path) then print('painting saved: ' .. path) end
  self.helper:FadeGroup(self.object, 0, 0.3, 0, function(page)
    print(string.format('painting page closed at %.2f s', Time.time))
    SceneObject.Destroy(page)
    CResourceMgr.Instance:UnloadAssetBundle(PAGE_BUNDLE)
    self.object = nil
  end)
end

function paintingPage:onUpdate()
  if not self.isOpen or self.input == STROKE_INPUTS then return end
  self.input = self.input + 1
  self.painting:OnMouseMove(strokePoint(self.input))
  if self.input == STROKE_INPUTS then
    self.painting:OnMouseUp()
    CDelayCallBack.AddDelayCallBack(self.object, 1.5, 'close', function() self:close() end, nil)
  end
end
