// The ATK objects: one GObject type for each set of interfaces a node
// offers, every call answered from the node read anew (or, while its
// window is busy, from what was read last).
#include <AtkObjects.h>

#include <algorithm>
#include <map>
#include <string>

namespace vorn::access {

namespace {

struct Accessible
{
    AtkObject parent;
    Handle* handle;
    Node* last;
    // What the bus was last told of the node: a change is told against
    // this, so a reader who asked meanwhile does not swallow it.
    Node* told;
    // What the object gave out, kept while it may still be read.
    std::string* name;
    std::vector<std::string>* actionNames;
    bool gone;
};

struct AccessibleClass
{
    AtkObjectClass parent;
};

std::map<NodeKey, Accessible*>& Objects()
{
    static auto* objects = new std::map<NodeKey, Accessible*>;
    return *objects;
}

Accessible* Of(gpointer object)
{
    return reinterpret_cast<Accessible*>(object);
}

// The node as it is now; while the window is busy, as it was.
const Node& Fetch(Accessible* self)
{
    if (self->gone)
        return *self->last;
    Node node;
    ReadResult result = Read(*self->handle, node);
    if (result == ReadResult::Done)
        *self->last = std::move(node);
    else if (result == ReadResult::Gone)
        self->gone = true;
    return *self->last;
}

int32 CharacterCount(const std::string& text)
{
    return int32(g_utf8_strlen(text.c_str(), gssize(text.size())));
}

int32 ToCharacters(const std::string& text, int32 bytes)
{
    bytes = std::clamp(bytes, int32(0), int32(text.size()));
    return int32(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + bytes));
}

int32 ToBytes(const std::string& text, int32 characters)
{
    int32 count = CharacterCount(text);
    characters = std::clamp(characters, int32(0), count);
    return int32(g_utf8_offset_to_pointer(text.c_str(), characters) - text.c_str());
}

gchar* Characters(const std::string& text, int32 start, int32 end)
{
    int32 count = CharacterCount(text);
    if (end < 0 || end > count)
        end = count;
    start = std::clamp(start, int32(0), end);
    int32 from = ToBytes(text, start), to = ToBytes(text, end);
    return g_strndup(text.c_str() + from, gsize(to - from));
}

// ---- AtkObject ----

gpointer parentClass = nullptr;

const gchar* GetName(AtkObject* object)
{
    Accessible* self = Of(object);
    const Node& node = Fetch(self);
    if (*self->name != node.name)
        *self->name = node.name;
    return self->name->c_str();
}

const gchar* GetDescription(AtkObject*)
{
    return "";
}

AtkRole GetRole(AtkObject* object)
{
    return Fetch(Of(object)).role;
}

AtkObject* GetParent(AtkObject* object)
{
    Accessible* self = Of(object);
    if (self->handle->key.kind == NodeKind::Application)
        return nullptr;
    const Node& node = Fetch(self);
    if (node.parent.key.kind == NodeKind::Application)
        return RootObject();
    return ObjectFor(node.parent);
}

bool IsTable(const Node& node)
{
    return node.interfaces & kTable;
}

gint GetChildCount(AtkObject* object)
{
    const Node& node = Fetch(Of(object));
    if (IsTable(node))
        return node.rows * node.columns;
    return gint(node.children.size());
}

AtkObject* RefChild(AtkObject* object, gint index)
{
    Accessible* self = Of(object);
    const Node& node = Fetch(self);
    AtkObject* child = nullptr;
    if (IsTable(node)) {
        if (index >= 0 && node.columns > 0 && index < node.rows * node.columns)
            child =
                ObjectFor(CellHandle(*self->handle, index / node.columns, index % node.columns));
    } else if (index >= 0 && size_t(index) < node.children.size()) {
        child = ObjectFor(node.children[size_t(index)]);
    }
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object)
{
    Accessible* self = Of(object);
    const NodeKey& key = self->handle->key;
    if (key.kind == NodeKind::Application)
        return -1;
    AtkObject* parent = GetParent(object);
    if (!parent)
        return -1;
    const Node& parentNode = Fetch(Of(parent));
    if (key.kind == NodeKind::Cell)
        return key.first * parentNode.columns + key.second;
    for (size_t i = 0; i < parentNode.children.size(); i++) {
        if (parentNode.children[i].key == key)
            return gint(i);
    }
    return -1;
}

AtkStateSet* RefStateSet(AtkObject* object)
{
    Accessible* self = Of(object);
    const Node& node = Fetch(self);
    AtkStateSet* set = atk_state_set_new();
    if (self->gone) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (int state = 0; state < ATK_STATE_LAST_DEFINED && state < 64; state++) {
        if (node.Has(AtkStateType(state)))
            atk_state_set_add_state(set, AtkStateType(state));
    }
    return set;
}

AtkRelationSet* RefRelationSet(AtkObject* object)
{
    AtkRelationSet* set = atk_relation_set_new();
    const Node& node = Fetch(Of(object));
    std::pair<AtkRelationType, std::vector<Handle>> relations[] = {
        {ATK_RELATION_LABELLED_BY, node.labelledBy}, {ATK_RELATION_LABEL_FOR, node.labelFor}};
    for (const auto& [type, targets] : relations) {
        for (const Handle& target : targets) {
            if (AtkObject* other = ObjectFor(target))
                atk_relation_set_add_relation_by_type(set, type, other);
        }
    }
    return set;
}

AtkAttributeSet* GetAttributes(AtkObject*)
{
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("toolkit");
    attribute->value = g_strdup("Vorn");
    return g_slist_append(nullptr, attribute);
}

void Finalize(GObject* object)
{
    Accessible* self = Of(object);
    delete self->handle;
    delete self->last;
    delete self->told;
    delete self->name;
    delete self->actionNames;
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void ClassInit(gpointer klass, gpointer)
{
    parentClass = g_type_class_peek_parent(klass);
    auto* objectClass = ATK_OBJECT_CLASS(klass);
    objectClass->get_name = GetName;
    objectClass->get_description = GetDescription;
    objectClass->get_role = GetRole;
    objectClass->get_parent = GetParent;
    objectClass->get_n_children = GetChildCount;
    objectClass->ref_child = RefChild;
    objectClass->get_index_in_parent = GetIndexInParent;
    objectClass->ref_state_set = RefStateSet;
    objectClass->get_attributes = GetAttributes;
    objectClass->ref_relation_set = RefRelationSet;
    G_OBJECT_CLASS(klass)->finalize = Finalize;
}

// ---- AtkComponent ----

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates)
{
    Accessible* self = Of(component);
    const Node& node = Fetch(self);
    BRect frame = node.frame;
    if (coordinates != ATK_XY_SCREEN && self->handle->key.kind != NodeKind::Window &&
        self->handle->key.kind != NodeKind::Application) {
        Handle window{{NodeKind::Window, self->handle->key.looper, nullptr}, self->handle->looper};
        if (AtkObject* frameObject = ObjectFor(window))
            frame.OffsetBy(-Fetch(Of(frameObject)).frame.left, -Fetch(Of(frameObject)).frame.top);
    }
    if (x)
        *x = gint(frame.left);
    if (y)
        *y = gint(frame.top);
    if (width)
        *width = frame.IsValid() ? gint(frame.Width() + 1) : 0;
    if (height)
        *height = frame.IsValid() ? gint(frame.Height() + 1) : 0;
}

gboolean ComponentGrabFocus(AtkComponent* component)
{
    Accessible* self = Of(component);
    return self->handle->key.kind == NodeKind::View && GrabFocus(*self->handle);
}

void ComponentInit(gpointer iface, gpointer)
{
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->grab_focus = ComponentGrabFocus;
}

// ---- AtkAction ----

gint ActionCount(AtkAction* action)
{
    return gint(Fetch(Of(action)).actions.size());
}

const gchar* ActionName(AtkAction* action, gint index)
{
    Accessible* self = Of(action);
    const Node& node = Fetch(self);
    if (*self->actionNames != node.actions)
        *self->actionNames = node.actions;
    if (index < 0 || size_t(index) >= self->actionNames->size())
        return nullptr;
    return (*self->actionNames)[size_t(index)].c_str();
}

gboolean ActionDo(AtkAction* action, gint index)
{
    Accessible* self = Of(action);
    const gchar* name = ActionName(action, index);
    return name && DoAction(*self->handle, name);
}

const gchar* ActionKeyBinding(AtkAction* action, gint index)
{
    Accessible* self = Of(action);
    Fetch(self);
    return index == 0 ? self->last->keyBinding.c_str() : nullptr;
}

void ActionInit(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = ActionCount;
    action->get_name = ActionName;
    action->get_localized_name = ActionName;
    action->do_action = ActionDo;
    action->get_keybinding = ActionKeyBinding;
}

// ---- AtkText ----

const std::string& TextOf(AtkText* text)
{
    return Fetch(Of(text)).text;
}

gchar* TextGet(AtkText* text, gint start, gint end)
{
    return Characters(TextOf(text), start, end);
}

gint TextCount(AtkText* text)
{
    return CharacterCount(TextOf(text));
}

gint TextCaret(AtkText* text)
{
    const Node& node = Fetch(Of(text));
    return ToCharacters(node.text, node.selectionEnd);
}

gunichar TextCharacter(AtkText* text, gint offset)
{
    const std::string& all = TextOf(text);
    if (offset < 0 || offset >= CharacterCount(all))
        return 0;
    return g_utf8_get_char(all.c_str() + ToBytes(all, offset));
}

bool IsWordCharacter(gunichar c)
{
    return g_unichar_isalnum(c) || c == '_' || c == '\'';
}

gchar* TextAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* startOffset,
              gint* endOffset)
{
    const std::string& all = TextOf(text);
    int32 count = CharacterCount(all);
    offset = std::clamp(offset, 0, count);
    std::vector<gunichar> characters;
    for (const char* at = all.c_str(); *at; at = g_utf8_next_char(at))
        characters.push_back(g_utf8_get_char(at));
    int32 start = offset, end = offset;
    switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
        end = std::min(offset + 1, count);
        break;
    case ATK_TEXT_GRANULARITY_WORD:
        // The word at the offset with the spaces after it, as ATK counts
        // word starts.
        while (start > 0 && IsWordCharacter(characters[size_t(start - 1)]))
            start--;
        while (end < count && IsWordCharacter(characters[size_t(end)]))
            end++;
        while (end < count && !IsWordCharacter(characters[size_t(end)]) &&
               characters[size_t(end)] != '\n')
            end++;
        break;
    case ATK_TEXT_GRANULARITY_SENTENCE:
        while (start > 0 && characters[size_t(start - 1)] != '\n' &&
               !((characters[size_t(start - 1)] == ' ') && start > 1 &&
                 g_utf8_strchr(".!?", -1, characters[size_t(start - 2)])))
            start--;
        while (end < count && characters[size_t(end)] != '\n' &&
               !g_utf8_strchr(".!?", -1, characters[size_t(end)]))
            end++;
        while (end < count && (characters[size_t(end)] == '\n' || characters[size_t(end)] == ' ' ||
                               g_utf8_strchr(".!?", -1, characters[size_t(end)])))
            end++;
        break;
    case ATK_TEXT_GRANULARITY_LINE:
    case ATK_TEXT_GRANULARITY_PARAGRAPH:
        while (start > 0 && characters[size_t(start - 1)] != '\n')
            start--;
        while (end < count && characters[size_t(end)] != '\n')
            end++;
        if (end < count)
            end++;
        break;
    }
    if (startOffset)
        *startOffset = start;
    if (endOffset)
        *endOffset = end;
    return Characters(all, start, end);
}

gint TextSelectionCount(AtkText* text)
{
    const Node& node = Fetch(Of(text));
    return node.selectionEnd > node.selectionStart ? 1 : 0;
}

gchar* TextSelection(AtkText* text, gint index, gint* startOffset, gint* endOffset)
{
    const Node& node = Fetch(Of(text));
    int32 start = ToCharacters(node.text, node.selectionStart);
    int32 end = ToCharacters(node.text, node.selectionEnd);
    if (index != 0 || end <= start) {
        if (startOffset)
            *startOffset = 0;
        if (endOffset)
            *endOffset = 0;
        return nullptr;
    }
    if (startOffset)
        *startOffset = start;
    if (endOffset)
        *endOffset = end;
    return Characters(node.text, start, end);
}

gboolean TextSetSelection(AtkText* text, gint index, gint start, gint end)
{
    Accessible* self = Of(text);
    const std::string& all = TextOf(text);
    if (index != 0)
        return FALSE;
    return SetTextSelection(*self->handle, ToBytes(all, std::min(start, end)),
                            ToBytes(all, std::max(start, end)));
}

gboolean TextAddSelection(AtkText* text, gint start, gint end)
{
    return TextSetSelection(text, 0, start, end);
}

gboolean TextRemoveSelection(AtkText* text, gint index)
{
    if (index != 0)
        return FALSE;
    Accessible* self = Of(text);
    const Node& node = Fetch(self);
    return SetTextSelection(*self->handle, node.selectionEnd, node.selectionEnd);
}

gboolean TextSetCaret(AtkText* text, gint offset)
{
    Accessible* self = Of(text);
    int32 bytes = ToBytes(TextOf(text), offset);
    return SetTextSelection(*self->handle, bytes, bytes);
}

AtkAttributeSet* TextAttributes(AtkText*, gint offset, gint* startOffset, gint* endOffset)
{
    if (startOffset)
        *startOffset = offset;
    if (endOffset)
        *endOffset = offset;
    return nullptr;
}

void TextInit(gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = TextGet;
    text->get_character_count = TextCount;
    text->get_caret_offset = TextCaret;
    text->get_character_at_offset = TextCharacter;
    text->get_string_at_offset = TextAt;
    text->get_n_selections = TextSelectionCount;
    text->get_selection = TextSelection;
    text->set_selection = TextSetSelection;
    text->add_selection = TextAddSelection;
    text->remove_selection = TextRemoveSelection;
    text->set_caret_offset = TextSetCaret;
    text->get_run_attributes = TextAttributes;
}

// ---- AtkValue ----

void ValueCurrent(AtkValue* value, GValue* out)
{
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, Fetch(Of(value)).value);
}

void ValueMinimum(AtkValue* value, GValue* out)
{
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, Fetch(Of(value)).minimum);
}

void ValueMaximum(AtkValue* value, GValue* out)
{
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, Fetch(Of(value)).maximum);
}

gboolean ValueSetCurrent(AtkValue* value, const GValue* in)
{
    if (!G_VALUE_HOLDS_DOUBLE(in))
        return FALSE;
    return SetValue(*Of(value)->handle, g_value_get_double(in));
}

void ValueAndText(AtkValue* value, gdouble* current, gchar** text)
{
    const Node& node = Fetch(Of(value));
    if (current)
        *current = node.value;
    if (text)
        *text = nullptr;
}

AtkRange* ValueRange(AtkValue* value)
{
    const Node& node = Fetch(Of(value));
    return atk_range_new(node.minimum, node.maximum, nullptr);
}

void ValueSet(AtkValue* value, gdouble newValue)
{
    SetValue(*Of(value)->handle, newValue);
}

void ValueInit(gpointer iface, gpointer)
{
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = ValueCurrent;
    value->get_minimum_value = ValueMinimum;
    value->get_maximum_value = ValueMaximum;
    value->set_current_value = ValueSetCurrent;
    value->get_value_and_text = ValueAndText;
    value->get_range = ValueRange;
    value->set_value = ValueSet;
}

// ---- AtkTable ----

AtkObject* TableRefAt(AtkTable* table, gint row, gint column)
{
    Accessible* self = Of(table);
    const Node& node = Fetch(self);
    if (row < 0 || row >= node.rows || column < 0 || column >= node.columns)
        return nullptr;
    AtkObject* cell = ObjectFor(CellHandle(*self->handle, row, column));
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

gint TableIndexAt(AtkTable* table, gint row, gint column)
{
    const Node& node = Fetch(Of(table));
    if (row < 0 || row >= node.rows || column < 0 || column >= node.columns)
        return -1;
    return row * node.columns + column;
}

gint TableColumnAtIndex(AtkTable* table, gint index)
{
    const Node& node = Fetch(Of(table));
    return node.columns > 0 && index >= 0 ? index % node.columns : -1;
}

gint TableRowAtIndex(AtkTable* table, gint index)
{
    const Node& node = Fetch(Of(table));
    return node.columns > 0 && index >= 0 ? index / node.columns : -1;
}

gint TableColumns(AtkTable* table)
{
    return Fetch(Of(table)).columns;
}

gint TableRows(AtkTable* table)
{
    return Fetch(Of(table)).rows;
}

const gchar* TableColumnDescription(AtkTable* table, gint column)
{
    Accessible* self = Of(table);
    Fetch(self);
    if (column < 0 || size_t(column) >= self->last->columnNames.size())
        return nullptr;
    return self->last->columnNames[size_t(column)].c_str();
}

AtkObject* TableColumnHeader(AtkTable* table, gint column)
{
    Accessible* self = Of(table);
    const Node& node = Fetch(self);
    if (column < 0 || column >= node.columns)
        return nullptr;
    return ObjectFor(HeaderHandle(*self->handle, column));
}

gint TableSelectedRows(AtkTable* table, gint** selected)
{
    const Node& node = Fetch(Of(table));
    if (node.selectedRow < 0) {
        if (selected)
            *selected = nullptr;
        return 0;
    }
    if (selected) {
        *selected = static_cast<gint*>(g_malloc(sizeof(gint)));
        **selected = node.selectedRow;
    }
    return 1;
}

gint TableSelectedColumns(AtkTable*, gint** selected)
{
    if (selected)
        *selected = nullptr;
    return 0;
}

gboolean TableRowSelected(AtkTable* table, gint row)
{
    return Fetch(Of(table)).selectedRow == row && row >= 0;
}

gboolean TableCellSelected(AtkTable* table, gint row, gint)
{
    return TableRowSelected(table, row);
}

gboolean TableSelectRow(AtkTable* table, gint row)
{
    Accessible* self = Of(table);
    const Node& node = Fetch(self);
    if (row < 0 || row >= node.rows)
        return FALSE;
    return DoAction(CellHandle(*self->handle, row, 0), "click");
}

void TableInit(gpointer iface, gpointer)
{
    auto* table = static_cast<AtkTableIface*>(iface);
    table->ref_at = TableRefAt;
    table->get_index_at = TableIndexAt;
    table->get_column_at_index = TableColumnAtIndex;
    table->get_row_at_index = TableRowAtIndex;
    table->get_n_columns = TableColumns;
    table->get_n_rows = TableRows;
    table->get_column_description = TableColumnDescription;
    table->get_column_header = TableColumnHeader;
    table->get_selected_rows = TableSelectedRows;
    table->get_selected_columns = TableSelectedColumns;
    table->is_row_selected = TableRowSelected;
    table->is_selected = TableCellSelected;
    table->add_row_selection = TableSelectRow;
}

// ---- AtkSelection: the cells of the selected row ----

gboolean SelectionAdd(AtkSelection* selection, gint index)
{
    Accessible* self = Of(selection);
    const Node& node = Fetch(self);
    if (node.columns <= 0 || index < 0 || index >= node.rows * node.columns)
        return FALSE;
    return DoAction(CellHandle(*self->handle, index / node.columns, index % node.columns), "click");
}

gint SelectionCount(AtkSelection* selection)
{
    const Node& node = Fetch(Of(selection));
    return node.selectedRow >= 0 ? node.columns : 0;
}

AtkObject* SelectionRef(AtkSelection* selection, gint index)
{
    Accessible* self = Of(selection);
    const Node& node = Fetch(self);
    if (node.selectedRow < 0 || index < 0 || index >= node.columns)
        return nullptr;
    AtkObject* cell = ObjectFor(CellHandle(*self->handle, node.selectedRow, index));
    return cell ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

gboolean SelectionIsSelected(AtkSelection* selection, gint index)
{
    const Node& node = Fetch(Of(selection));
    return node.columns > 0 && node.selectedRow >= 0 && index / node.columns == node.selectedRow;
}

void SelectionInit(gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = SelectionAdd;
    selection->get_selection_count = SelectionCount;
    selection->ref_selection = SelectionRef;
    selection->is_child_selected = SelectionIsSelected;
}

void WindowInit(gpointer, gpointer) {}

// ---- the types ----

GType BaseType()
{
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(AccessibleClass);
        info.class_init = ClassInit;
        info.instance_size = sizeof(Accessible);
        GType base =
            g_type_register_static(ATK_TYPE_OBJECT, "VornAccessible", &info, GTypeFlags(0));
        GInterfaceInfo component{ComponentInit, nullptr, nullptr};
        g_type_add_interface_static(base, ATK_TYPE_COMPONENT, &component);
        return base;
    }();
    return type;
}

// A type for each set of interfaces, so that a button does not claim to
// be a text and a label does not claim to be a table.
GType TypeFor(uint32 interfaces)
{
    static std::map<uint32, GType> types;
    auto found = types.find(interfaces);
    if (found != types.end())
        return found->second;
    std::string name = "VornAccessible" + std::to_string(interfaces);
    GTypeInfo info{};
    info.class_size = sizeof(AccessibleClass);
    info.instance_size = sizeof(Accessible);
    GType type = g_type_register_static(BaseType(), name.c_str(), &info, GTypeFlags(0));
    struct
    {
        uint32 bit;
        GType (*iface)();
        GInterfaceInitFunc init;
    } const table[] = {
        {kAction, atk_action_get_type, ActionInit},
        {kText, atk_text_get_type, TextInit},
        {kValue, atk_value_get_type, ValueInit},
        {kTable, atk_table_get_type, TableInit},
        {kSelection, atk_selection_get_type, SelectionInit},
        {kWindow, atk_window_get_type, WindowInit},
    };
    for (const auto& entry : table) {
        if (interfaces & entry.bit) {
            GInterfaceInfo iface{entry.init, nullptr, nullptr};
            g_type_add_interface_static(type, entry.iface(), &iface);
        }
    }
    types[interfaces] = type;
    return type;
}

Accessible* Make(const Handle& handle, Node node)
{
    Accessible* self = Of(g_object_new(TypeFor(node.interfaces), nullptr));
    self->handle = new Handle(handle);
    self->name = new std::string(node.name);
    self->actionNames = new std::vector<std::string>(node.actions);
    ATK_OBJECT(self)->role = node.role;
    self->told = new Node(node);
    self->last = new Node(std::move(node));
    self->gone = false;
    return self;
}

void Forget(Accessible* self)
{
    if (!self->gone) {
        self->gone = true;
        atk_object_notify_state_change(ATK_OBJECT(self), ATK_STATE_DEFUNCT, TRUE);
    }
    auto found = Objects().find(self->handle->key);
    if (found != Objects().end() && found->second == self) {
        Objects().erase(found);
        g_object_unref(self);
    }
}

} // namespace

AtkObject* RootObject()
{
    static Accessible* root = [] {
        Node node;
        Read(ApplicationHandle(), node);
        Accessible* made = Make(ApplicationHandle(), std::move(node));
        Objects()[ApplicationHandle().key] = made;
        return made;
    }();
    return ATK_OBJECT(root);
}

AtkObject* ObjectFor(const Handle& handle)
{
    if (handle.key.kind == NodeKind::Application)
        return RootObject();
    auto found = Objects().find(handle.key);
    if (found != Objects().end())
        return ATK_OBJECT(found->second);
    Node node;
    ReadResult result = Read(handle, node);
    if (result == ReadResult::Gone)
        return nullptr;
    Accessible* made = Make(handle, std::move(node));
    if (result == ReadResult::Busy)
        made->last->role = made->told->role = ATK_ROLE_UNKNOWN;
    Objects()[handle.key] = made;
    return ATK_OBJECT(made);
}

AtkObject* ExistingObject(const NodeKey& key)
{
    auto found = Objects().find(key);
    return found == Objects().end() ? nullptr : ATK_OBJECT(found->second);
}

bool IsDefunct(AtkObject* object)
{
    return Of(object)->gone;
}

const Handle* HandleOf(AtkObject* object)
{
    return Of(object)->handle;
}

const Node* LastNode(AtkObject* object)
{
    return Of(object)->last;
}

const Node* ToldNode(AtkObject* object)
{
    return Of(object)->told;
}

void Refresh(AtkObject* object)
{
    Accessible* self = Of(object);
    if (self->gone)
        return;
    // A copy: a reader called back while the changes are told reads anew.
    Node now = Fetch(self);
    if (self->gone) {
        Forget(self);
        return;
    }
    Node before = *self->told;
    self->told->role = now.role;
    self->told->name = now.name;
    self->told->states = now.states;
    self->told->value = now.value;
    // The name first: a reader told of a new focus speaks the name it has.
    if (now.role != before.role) {
        object->role = now.role;
        g_object_notify(G_OBJECT(object), "accessible-role");
    }
    if (now.name != before.name)
        g_object_notify(G_OBJECT(object), "accessible-name");
    uint64 changed = before.states ^ now.states;
    // A cell comes into sight and leaves it as the list scrolls: that is
    // the list's visible data changing, not news of each cell.
    if (self->handle->key.kind == NodeKind::Cell)
        changed &= ~((uint64(1) << ATK_STATE_SHOWING) | (uint64(1) << ATK_STATE_VISIBLE));
    for (int state = 0; state < ATK_STATE_LAST_DEFINED && state < 64; state++) {
        if (changed & (uint64(1) << state))
            atk_object_notify_state_change(object, AtkStateType(state),
                                           now.Has(AtkStateType(state)));
    }
    if ((now.interfaces & kValue) && now.value != before.value)
        g_object_notify(G_OBJECT(object), "accessible-value");
}

void RefreshChildren(AtkObject* object)
{
    Accessible* self = Of(object);
    if (self->gone)
        return;
    std::vector<Handle> before = self->told->children;
    const Node& now = Fetch(self);
    if (self->gone) {
        Forget(self);
        return;
    }
    std::vector<Handle> after = now.children;
    self->told->children = after;
    auto has = [](const std::vector<Handle>& list, const NodeKey& key) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Handle& each) { return each.key == key; });
    };
    for (size_t i = 0; i < before.size(); i++) {
        if (has(after, before[i].key))
            continue;
        AtkObject* child = ExistingObject(before[i].key);
        g_signal_emit_by_name(object, "children-changed::remove", gint(i), child);
        if (child)
            Forget(Of(child));
    }
    for (size_t i = 0; i < after.size(); i++) {
        if (has(before, after[i].key))
            continue;
        if (AtkObject* child = ObjectFor(after[i]))
            g_signal_emit_by_name(object, "children-changed::add", gint(i), child);
    }
}

void RefreshText(AtkObject* object)
{
    Accessible* self = Of(object);
    if (self->gone)
        return;
    std::string before = self->told->text;
    const Node now = Fetch(self);
    if (self->gone) {
        Forget(self);
        return;
    }
    if (now.text == before)
        return;
    self->told->text = now.text;
    if (!before.empty())
        g_signal_emit_by_name(object, "text-changed::delete", 0, CharacterCount(before));
    if (!now.text.empty())
        g_signal_emit_by_name(object, "text-changed::insert", 0, CharacterCount(now.text));
}

void RefreshCaret(AtkObject* object)
{
    Accessible* self = Of(object);
    if (self->gone)
        return;
    int32 start = self->told->selectionStart, end = self->told->selectionEnd;
    const Node now = Fetch(self);
    if (self->gone) {
        Forget(self);
        return;
    }
    self->told->selectionStart = now.selectionStart;
    self->told->selectionEnd = now.selectionEnd;
    if (now.selectionEnd != end)
        g_signal_emit_by_name(object, "text-caret-moved", ToCharacters(now.text, now.selectionEnd));
    if (now.selectionStart != start || now.selectionEnd != end)
        g_signal_emit_by_name(object, "text-selection-changed");
}

void RefreshParts(const NodeKey& view)
{
    std::vector<AtkObject*> parts;
    for (const auto& [key, object] : Objects()) {
        if (key.view == view.view && key.looper == view.looper && key.kind != NodeKind::View)
            parts.push_back(ATK_OBJECT(object));
    }
    for (AtkObject* part : parts)
        Refresh(part);
}

void ForgetWindow(const NodeKey& window)
{
    std::vector<Accessible*> gone;
    for (const auto& [key, object] : Objects()) {
        if (key.looper == window.looper && key.kind != NodeKind::Application)
            gone.push_back(object);
    }
    for (Accessible* object : gone)
        Forget(object);
}

} // namespace vorn::access
