/*
 * Steps single actions by hand through OnExecute and runs engine frames in between, because the
 * tweens advance in the frame and not in the call. The first call of a tweened action starts its
 * tween, later calls ask whether it has ended, and so the number of calls is one more than the
 * number of frames the tween takes. Around this the tests cover reset and dispose in mid-tween,
 * targets that are destroyed, tweens killed from outside and records reused from the pool. Two
 * tests hand their action to the manager instead of stepping it.
 */
#include <gtest/gtest.h>

#include "ActionTestFixture.h"
#include "actions/CAlphaAction.h"
#include "actions/CDelayAction.h"
#include "actions/CEventAction.h"
#include "actions/CMoveAction.h"
#include "actions/CRepeatContainer.h"
#include "actions/CRotateAction.h"
#include "actions/CScaleAction.h"
#include "actions/CSequenceContainer.h"
#include "platform/loop/Log.h"
#include "platform/ui/Image.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Text.h"

using namespace Framework;
using Platform::Vec3;

namespace {

class LeafActionTest : public ActionTest::Fixture {
protected:
    // Steps the action by hand between engine frames (which run the tween step).
    static int CallsUntilDone(IAction& action, int limit = 100) {
        for (int call = 1; call <= limit; ++call) {
            // Counts from 1 and runs no frame after the finishing call. An action that does not
            // finish within the limit gives -1, so the test fails instead of hanging.
            if (action.OnExecute(ActionTest::kFrame)) return call;
            Frame();
        }
        return -1;
    }
};

TEST_F(LeafActionTest, AMoveOfZeroDurationStillTakesTwoCalls) {
    auto move = CMoveAction::Allocate(target, Vec3(5, 6, 7), 0.0f);
    EXPECT_FALSE(move->OnExecute(0.1f));
    EXPECT_EQ(target->LocalPosition(), Vec3(0.0f));  // the tween runs in the tween step
    Frame();
    EXPECT_TRUE(move->OnExecute(0.1f));
    EXPECT_TRUE(move->OnExecute(0.1f));  // finished stays finished
    EXPECT_EQ(target->LocalPosition(), Vec3(5, 6, 7));
    move->Dispose();
}

TEST_F(LeafActionTest, MoveScaleAndRotateReachTheirEndsInTheirTime) {
    auto parent = Platform::SceneObject::Create("Parent");
    // The turned parent makes local and world values differ: a world angle of 45 under a parent at
    // 90 is a local angle of -45, read back as 315.
    parent->SetAngles(Vec3(0, 90, 0));
    target->SetParent(parent, false);
    target->SetLocalPosition(Vec3(1, 0, 0));
    auto move = CMoveAction::Allocate(target, Vec3(0, 2, 0), 0.5f);
    auto scale = CScaleAction::Allocate(target, Vec3(3.0f), 0.5f);
    auto rotate = CRotateAction::Allocate(target, Vec3(0, 45, 0), 0.5f);
    for (IAction* a : {static_cast<IAction*>(move.get()), static_cast<IAction*>(scale.get()), static_cast<IAction*>(rotate.get())})
        EXPECT_FALSE(a->OnExecute(0.1f));
    // The first calls only started the tweens. Four frames bring them to 0.4 s of 0.5 s, so the
    // move is not done until one more frame has run.
    Frames(4);
    EXPECT_FALSE(move->OnExecute(0.1f));
    Frame();
    EXPECT_TRUE(move->OnExecute(0.1f));
    EXPECT_TRUE(scale->OnExecute(0.1f));
    EXPECT_TRUE(rotate->OnExecute(0.1f));
    EXPECT_EQ(target->LocalPosition(), Vec3(0, 2, 0));  // local coordinates
    EXPECT_EQ(target->LocalScale(), Vec3(3.0f));
    EXPECT_NEAR(target->Angles().y, 45.0f, 1e-3f);  // world rotation, not local
    EXPECT_NEAR(target->LocalAngles().y, 315.0f, 1e-3f);
}

TEST_F(LeafActionTest, ResetAfterCompletionRunsTheTweenAgainFromWhereTheObjectIs) {
    auto move = CMoveAction::Allocate(target, Vec3(10, 0, 0), 0.2f);
    // Call 1 starts the 0.2 s tween, call 2 comes after 0.1 s, and call 3 after 0.2 s finds it
    // ended.
    EXPECT_EQ(CallsUntilDone(*move), 3);
    target->SetLocalPosition(Vec3(20, 0, 0));
    move->Reset();
    EXPECT_FALSE(move->OnExecute(0.1f));
    Frame();
    const float halfway = target->LocalPosition().x;
    // The second run goes from 20 down to 10. A tween that had kept its old start at 0 would be
    // below 10 here.
    EXPECT_GT(halfway, 10.0f);
    EXPECT_LT(halfway, 20.0f);
    EXPECT_EQ(CallsUntilDone(*move), 2);
    EXPECT_EQ(target->LocalPosition().x, 10.0f);
}

TEST_F(LeafActionTest, ResetMidTweenStopsItWithoutCompleting) {
    auto move = CMoveAction::Allocate(target, Vec3(10, 0, 0), 1.0f);
    move->OnExecute(0.1f);
    Frames(2);
    // A copy of the handle, so the test can still ask about this tween after the reset.
    const Platform::TweenHandle running = move->m_Move;
    move->Reset();
    EXPECT_FALSE(running.IsActive());
    EXPECT_FALSE(move->m_IsComplete);
    const float where = target->LocalPosition().x;
    // Twenty frames are 2 s, longer than the whole tween, so one that was still running would have
    // reached 10 by now.
    Frames(20);
    EXPECT_EQ(target->LocalPosition().x, where);
}

TEST_F(LeafActionTest, ADelayOfHalfASecondSteppedByFifthsFinishesOnTheThirdCall) {
    struct Case {
        float delay;
        int calls;
    };
    // With steps of 0.2 the timer reads 0.2, 0.4 and 0.6, so a delay of 0.5 ends on the third
    // call. A delay of exactly 0.2 ends on the first, as do zero and negative delays.
    for (Case c : {Case{0.5f, 3}, Case{0.0f, 1}, Case{-1.0f, 1}, Case{0.2f, 1}}) {
        auto delay = CDelayAction::Allocate(c.delay);
        int calls = 1;
        while (!delay->OnExecute(0.2f)) ++calls;
        EXPECT_EQ(calls, c.calls) << c.delay;
        delay->Reset();
        EXPECT_EQ(delay->m_Timer, 0.0f);
        delay->Dispose();
    }
}

TEST_F(LeafActionTest, ACallbackActionInARepeatOfThreeCallsBackThreeTimes) {
    int calls = 0;
    auto repeat = CRepeatContainer::Allocate(CEventAction::Allocate([&] { ++calls; }), 3);
    Mgr().RunAction(repeat);
    // Five frames are more than three rounds need, so a fourth callback would show up in the
    // count.
    Frames(5);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Mgr().RunningCount(), 0u);
}

TEST_F(LeafActionTest, AFadeOfImageAndTextFadesBothAndFollowsTheText) {
    auto* image = target->AddComponent<Platform::Image>();
    auto* text = target->AddComponent<Platform::Text>();
    auto fade = CAlphaAction::Allocate(target, 0.0f, 0.3f);
    EXPECT_EQ(CallsUntilDone(*fade), 4);
    EXPECT_EQ(image->Alpha(), 0.0f);
    EXPECT_EQ(text->Alpha(), 0.0f);
    // Image and text are faded by two separate tweens, and the action has to hold both handles to
    // be able to stop both.
    EXPECT_NE(fade->m_AlphaAnim, fade->m_ImageAlphaAnim);
}

// Both fades are held, so a reset or dispose stops both (the image's fade no longer survives to
// fight the next fade).
TEST_F(LeafActionTest, ResetAndDisposeOfAFadeStopBothTweens) {
    auto* image = target->AddComponent<Platform::Image>();
    auto* text = target->AddComponent<Platform::Text>();
    for (bool dispose : {false, true}) {
        // The pass before left both part-way faded, so each pass starts again from full alpha.
        image->SetAlpha(1);
        text->SetAlpha(1);
        auto fade = CAlphaAction::Allocate(target, 0.0f, 1.0f);
        fade->OnExecute(0.1f);
        Frames(2);
        const Platform::TweenHandle imageFade = fade->m_ImageAlphaAnim;
        const Platform::TweenHandle textFade = fade->m_AlphaAnim;
        if (dispose) fade->Dispose(); else fade->Reset();
        EXPECT_FALSE(imageFade.IsActive()) << dispose;
        EXPECT_FALSE(textFade.IsActive()) << dispose;
        const float imageAlpha = image->Alpha(), textAlpha = text->Alpha();
        Frames(20);
        EXPECT_EQ(image->Alpha(), imageAlpha) << dispose;
        EXPECT_EQ(text->Alpha(), textAlpha) << dispose;
        // After a reset the action is still handed out and has to be given back here. In the other
        // pass it already has been, and a second dispose would recycle it twice.
        if (!dispose) fade->Dispose();
    }
}

TEST_F(LeafActionTest, AFadeOfAnImageAloneFollowsTheImage) {
    auto* image = target->AddComponent<Platform::Image>();
    auto fade = CAlphaAction::Allocate(target, 0.25f, 0.0f);
    // As with a move, a duration of zero takes two calls: one to start the fade and one to find it
    // ended.
    EXPECT_EQ(CallsUntilDone(*fade), 2);
    EXPECT_EQ(image->Alpha(), 0.25f);
}

TEST_F(LeafActionTest, AFadeWithNeitherImageNorTextFinishesOnItsNextStep) {
    // With nothing to fade the 5 s do not count, though the first call still returns false.
    auto fade = CAlphaAction::Allocate(target, 0.0f, 5.0f);
    EXPECT_FALSE(fade->OnExecute(0.1f));
    EXPECT_TRUE(fade->OnExecute(0.1f));
}

TEST_F(LeafActionTest, ATargetDestroyedBeforeOrWhileItsActionRunsFinishesTheAction) {
    Platform::LogCapture log;
    auto gone = Platform::SceneObject::Create("Gone");
    Platform::SceneObject::Destroy(gone);
    // An action can be allocated for a destroyed target. It then finishes on its first call and
    // starts no tween that would have to end.
    auto before = CMoveAction::Allocate(gone, Vec3(1.0f), 1.0f);
    EXPECT_TRUE(before->OnExecute(0.1f));

    auto during = CScaleAction::Allocate(target, Vec3(2.0f), 1.0f);
    EXPECT_FALSE(during->OnExecute(0.1f));
    Frame();
    EXPECT_FALSE(during->OnExecute(0.1f));
    Platform::SceneObject::Destroy(target);
    Frame();
    EXPECT_TRUE(during->OnExecute(0.1f));
    EXPECT_TRUE(log.Empty());
}

TEST_F(LeafActionTest, ATweenKilledFromElsewhereFinishesItsAction) {
    auto move = CMoveAction::Allocate(target, Vec3(1.0f), 1.0f);
    move->OnExecute(0.1f);
    Platform::KillAllTweens();
    // A killed tween will not reach its end, so the action must take its absence as finished.
    // Otherwise a sequence holding it would wait forever.
    EXPECT_TRUE(move->OnExecute(0.1f));
}

TEST_F(LeafActionTest, DisposeForgetsTheTargetAndTheNextOwnerStartsClean) {
    auto move = CMoveAction::Allocate(target, Vec3(10, 0, 0), 0.5f);
    move->OnExecute(0.1f);
    Frame();
    move->Dispose();
    EXPECT_TRUE(move->isRecycle);
    EXPECT_TRUE(move->m_Target.IsNull());
    EXPECT_TRUE(move->m_Move.IsNull());
    // The new duration is ten times the first. After the ten frames below, 1 s in all, the first
    // owner's 0.5 s would be over while this tween still has 4 s to go.
    auto again = CMoveAction::Allocate(target, Vec3(0, 5, 0), 5.0f);
    ASSERT_EQ(again, move);  // the pool hands the same record to its new owner
    EXPECT_FALSE(again->isRecycle);
    EXPECT_FALSE(again->m_IsStart);
    EXPECT_FALSE(again->m_IsComplete);
    again->OnExecute(0.1f);
    Frames(10);  // the first owner's tween would have ended by now: it must not complete this one
    EXPECT_FALSE(again->m_IsComplete);
    EXPECT_FALSE(again->OnExecute(0.1f));
}

// A second Init drops the running list without disposing it: the dropped records die while
// their tweens run on, and a late completion reaches nothing (ASan watches the memory).
TEST_F(LeafActionTest, ALateCallbackAfterTheRunningListIsReplacedReachesNothing) {
    std::weak_ptr<CMoveAction> watch;
    {
        // The local pointer goes away with this block, which leaves the running sequence as the
        // move's owner. The weak pointer can then show when the record dies.
        auto move = CMoveAction::Allocate(target, Vec3(1, 0, 0), 0.3f);
        watch = move;
        Mgr().RunAction(CSequenceContainer::Allocate()->Append(move));
    }
    Frame();
    ASSERT_FALSE(watch.expired());
    Mgr().Init();
    EXPECT_TRUE(watch.expired());
    Frames(5);
    // The tween outlived its action and still brought the target to its end point.
    EXPECT_EQ(target->LocalPosition().x, 1.0f);
}

}  // namespace
