-- The lists page: a vertical list of 10,000 entries and an endless horizontal list that snaps
-- onto an entry when a fling slows down. Both own only the item objects that fit in their view;
-- each listener fills an item when the list shows it and counts what the list shows and hides.
-- The demo's input timeline drags and flings both lists; the counts go to the log.
local PAGE_BUNDLE = 'ui_lists'
local ENDLESS_ENTRIES = 12

local listPage = { frames = 0 }

local function newListener(name, fill)
  local listener = { name = name, shows = 0, hides = 0 }
  listener.this = listener
  function listener:onItemShow(item)
    self.shows = self.shows + 1
    fill(item)
  end
  function listener:onItemHide(item)
    self.hides = self.hides + 1
  end
  return listener
end

local function label(item, text)
  item.go:FindChild('Label'):FindComponent('Text').text = text
end

local function fillEntry(item)
  label(item, string.format('Entry %d', item.index + 1))
  local shade = (item.index % 2 == 0) and 0.45 or 0.35
  item.go:FindChild('Bg'):FindComponent('Image').color = Color(0.20, shade, 0.75, 1)
end

local function fillEndless(item)
  local entry = item.index % ENDLESS_ENTRIES
  label(item, tostring(entry + 1))
  local warm = 0.35 + 0.05 * entry
  item.go:FindChild('Bg'):FindComponent('Image').color = Color(0.9, warm, 0.2, 1)
end

function listPage:open()
  local template = CResourceMgr.Instance:LoadSceneObject(PAGE_BUNDLE, 'lists_page')
  if not template then
    print('lists: no page in ' .. PAGE_BUNDLE)
    return
  end
  self.object = SceneObject.Clone(template, nil)
  self.vertical = self.object:FindChild('VerticalList'):FindComponent('CUIList')
  self.endless = self.object:FindChild('EndlessList'):FindComponent('CUIList')
  self.verticalListener = newListener('vertical', fillEntry)
  self.endlessListener = newListener('endless', fillEndless)
  self.vertical:Init(10000, self.verticalListener)
  self.endless:Init(ENDLESS_ENTRIES, self.endlessListener)
  print('lists: page open')
  self:report()
end

function listPage:report()
  local function count(list)
    local n = 0
    for _ in pairs(list.activeList) do n = n + 1 end
    return n
  end
  local v, e = self.verticalListener, self.endlessListener
  print(string.format('lists: vertical onItemShow %d onItemHide %d (%d shown); endless onItemShow %d onItemHide %d (%d shown)',
    v.shows, v.hides, count(self.vertical), e.shows, e.hides, count(self.endless)))
end

function listPage:onUpdate()
  if not self.object then return end
  self.frames = self.frames + 1
  if self.frames % 150 == 0 then self:report() end
  if self.frames == 660 then
    self.vertical:RollToIndex(4999, function(page)
      print('lists: rolled to entry 5000')
      page:report()
    end, self, 1.0)
  end
end

return listPage
