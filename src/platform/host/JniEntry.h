// The JNI host library's entry on the phone. Nothing hands the host its Java VM there: the app's
// activity loads the library (System.loadLibrary), and the VM calls JNI_OnLoad, which keeps the
// VM and the app's class loader (the loading thread's context class loader, the app's own on
// the phone's main thread; the system class loader when it has none) for the host.
#pragma once

#include <jni.h>

#include <memory>

#include "platform/host/JniHost.h"

namespace Platform::JniEntry {

// The VM that loaded the library; nullptr before JNI_OnLoad ran.
JavaVM* Vm();
// A global reference to the app's class loader kept by JNI_OnLoad (nullptr before).
jobject ClassLoader();
// The JNI host for NativeHost's package and inbox, on what JNI_OnLoad kept; throws
// NativeCallError when no VM has loaded the library.
std::unique_ptr<JniHost> MakeHost(NativeHost& host);

}  // namespace Platform::JniEntry

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);
