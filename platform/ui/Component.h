// Components: named objects owned by another component (forms own their controls, the application owns forms).
#pragma once

#include "platform/rtl/Classes.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

using rtl::TObject;

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // The owner (may be null) frees this component when it is freed itself.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override; // frees the owned components, newest first
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    std::string ClassName() const override { return "TComponent"; }

    const std::string& Name() const { return FName; }
    virtual void SetName(const std::string& name);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
    // An owned component by name, ignoring case; nullptr when none.
    TComponent* FindComponent(const std::string& name) const;
    template <class T> T* Find(const std::string& name) const { return dynamic_cast<T*>(FindComponent(name)); }
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    // Runs after the most derived constructor (through ui::Create) and before the destructor (through ui::Free).
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction();
    bool Destroying() const { return FDestroying; }
    // Frees every owned component, newest first.
    void DestroyComponents();

    // Text properties by name, for translators ("Caption", "Hint", "Text", "Items", ...). False when unknown.
    virtual bool SetTextProperty(const std::string& property, const std::string& value);
    virtual bool GetTextProperty(const std::string& property, std::string& value) const;

private:
    TComponent* FOwner = nullptr;
    std::string FName;
    int FTag = 0;
    bool FDestroying = false;
    std::vector<TComponent*> FComponents;
};

// Creates a component and runs its AfterConstruction (a form's OnCreate runs there).
template <class T, class... A> T* Create(A&&... args) {
    T* obj = new T(std::forward<A>(args)...);
    obj->AfterConstruction();
    return obj;
}

// Runs BeforeDestruction (a form's OnDestroy) and deletes. Null is ignored.
void Free(TComponent* obj);
template <class T> void FreeAndNil(T*& ref) {
    T* obj = ref;
    ref = nullptr;
    Free(obj);
}

// A non-visual container owned by the application (the library's data module derives from it).
class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
    std::string ClassName() const override { return "TDataModule"; }
    void AfterConstruction() override; // OnCreate through the dispatcher
    void BeforeDestruction() override; // OnDestroy through the dispatcher
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
};

} // namespace ui
