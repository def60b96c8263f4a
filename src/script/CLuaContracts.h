// The script-side contracts over script tables: each operation calls the table's function of
// that name with the table first. Header-only, so components outside the script host can
// hold their listeners without linking it.
#pragma once

#include "platform/lua/ScriptRef.h"
#include "script/contracts/IConfigManager.h"
#include "script/contracts/IListenerContracts.h"
#include "script/contracts/ILuaMain.h"

namespace Framework {

class CLuaMainTable final : public ILuaMain {
public:
    // The view owns its table and is held by whoever calls it, so the calls need not pin the
    // environment.
    explicit CLuaMainTable(Platform::ScriptTable table) : m_Table(std::move(table)) {}
    Platform::LuaResult init() override { return m_Table.CallMethodHeld("init"); }
    Platform::LuaResult onUpdate() override { return m_Table.CallMethodHeld("onUpdate"); }
    Platform::LuaResult onCoUpdate() override { return m_Table.CallMethodHeld("onCoUpdate"); }
    Platform::LuaResult onFixedUpdate() override { return m_Table.CallMethodHeld("onFixedUpdate"); }
    Platform::LuaResult onLateUpdate() override { return m_Table.CallMethodHeld("onLateUpdate"); }
    const Platform::ScriptTable& Table() const { return m_Table; }

private:
    Platform::ScriptTable m_Table;
};

class CConfigManagerTable final : public IConfigManager {
public:
    explicit CConfigManagerTable(Platform::ScriptTable table) : m_Table(std::move(table)) {}
    Text getLanguage(int textId) override {
        auto r = m_Table.CallMethodFor<std::string>("getLanguage", textId);
        Text out;
        static_cast<Platform::LuaResult&>(out) = r;
        out.text = r.value.value_or(std::string());
        return out;
    }

private:
    Platform::ScriptTable m_Table;
};

class CCombinationAnimationListenerTable final : public ILuaCombinationAnimation {
public:
    explicit CCombinationAnimationListenerTable(Platform::ScriptTable table) : m_Table(std::move(table)) {}
    Platform::LuaResult enterCall() override { return m_Table.CallMethod("enterCall"); }
    Platform::LuaResult exitCall() override { return m_Table.CallMethod("exitCall"); }

private:
    Platform::ScriptTable m_Table;
};

}  // namespace Framework
