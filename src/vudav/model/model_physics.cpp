// Teardown of a model's physics: the rigid bodies' own objects, then the
// world with everything in it, in the order that leaves no object pointing
// at one already gone (constraints before bodies, the world before the
// objects it was made with).
#include <btBulletDynamicsCommon.h>

#include "vudav/model/model_internal.h"

namespace VuDav {

int DestroyPhysicsWorld(PHYSICS_WORLD* world) {
    if (!world || !world->World) return -1;
    btDynamicsWorld* w = world->World;
    for (int i = w->getNumConstraints() - 1; i >= 0; --i) {
        btTypedConstraint* constraint = w->getConstraint(i);
        w->removeConstraint(constraint);
        delete constraint;
    }
    for (int i = w->getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* object = w->getCollisionObjectArray()[i];
        btRigidBody* body = btRigidBody::upcast(object);
        if (body && body->getMotionState()) delete body->getMotionState();
        w->removeCollisionObject(object);
        delete object;
    }
    delete world->Further;
    world->Further = nullptr;
    delete world->World;
    world->World = nullptr;
    delete world->Solver;
    world->Solver = nullptr;
    delete world->Broadphase;
    world->Broadphase = nullptr;
    delete world->Dispatcher;
    world->Dispatcher = nullptr;
    delete world->CollisionConfiguration;
    world->CollisionConfiguration = nullptr;
    return 0;
}

int ReleaseModelPhysics(MODEL* model) {
    for (int i = 0; model->RigidBodies && i < model->RigidBodyCount; ++i) {
        MODEL_RIGID_BODY& r = model->RigidBodies[i];
        if (r.Flag != 0) continue;
        delete r.Shape;
        r.Shape = nullptr;
        r.Links[0] = r.Links[1] = nullptr;
    }
    for (int i = 0; model->Joints && i < model->JointCount; ++i)
        if (model->Joints[i].Flag == 0) model->Joints[i].Link = nullptr;
    DestroyPhysicsWorld(&model->Physics);
    return 0;
}

}  // namespace VuDav
