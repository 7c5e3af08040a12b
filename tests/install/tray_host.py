#!/usr/bin/python3
"""A desktop's tray for tests, on the session bus: owns the StatusNotifierWatcher name, prints
"ready" once it does and "registered <name> <path>" for each item that registers, and on SIGUSR1
chooses the entry labelled as its argument in the last item's menu (printing "clicked <id>")."""
import signal
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

label = sys.argv[1] if len(sys.argv) > 1 else "Quit"
items = []
loop = GLib.MainLoop()


def say(text):
    print(text, flush=True)


def method_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        (argument,) = parameters.unpack()
        # An item names its bus name, or only its object path on the caller's connection.
        service, item_path = (sender, argument) if argument.startswith("/") else (argument, "/StatusNotifierItem")
        items.append((service, item_path))
        say(f"registered {service} {item_path}")
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (service + item_path,)))
    invocation.return_value(None)


def get_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [service + item_path for service, item_path in items])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def find_entry(layout):
    entry_id, properties, children = layout
    if properties.get("label", "").replace("&", "").replace("_", "") == label:
        return entry_id
    for child in children:
        found = find_entry(child)
        if found is not None:
            return found
    return None


def click(connection):
    if not items:
        say("no item registered")
        return GLib.SOURCE_CONTINUE
    service, item_path = items[-1]
    (menu,) = connection.call_sync(service, item_path, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                                   GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()
    _, layout = connection.call_sync(service, menu, "com.canonical.dbusmenu", "GetLayout",
                                     GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 10000,
                                     None).unpack()
    entry = find_entry(layout)
    if entry is None:
        say(f"no entry {label!r} in the menu")
        return GLib.SOURCE_CONTINUE
    connection.call_sync(service, menu, "com.canonical.dbusmenu", "Event",
                         GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("i", 0), 0)), None,
                         Gio.DBusCallFlags.NONE, 10000, None)
    say(f"clicked {entry}")
    return GLib.SOURCE_CONTINUE


def bus_acquired(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    connection.register_object("/StatusNotifierWatcher", info, method_call, get_property, None)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, click, connection)


def name_lost(connection, name):
    say(f"could not own {name}")
    loop.quit()


Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, bus_acquired,
                 lambda connection, name: say("ready"), name_lost)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or GLib.SOURCE_REMOVE)
loop.run()
