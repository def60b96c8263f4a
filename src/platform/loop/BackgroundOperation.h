// A background operation (a bundle read, an HTTP transfer) that a resumable task can wait for.
// The work proceeds off the main thread; completion is observed on the main thread, when the
// engine loop polls IsDone() during the task-resume step.
#pragma once

#include <memory>

namespace Platform {

class BackgroundOperation {
public:
    virtual ~BackgroundOperation() = default;
    // Main thread only. True once the result may be read.
    virtual bool IsDone() const = 0;
    // Progress from 0 to 1; 1 when done.
    virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
};

using BackgroundOperationPtr = std::shared_ptr<BackgroundOperation>;

}  // namespace Platform
