// Preloaded into xdg-desktop-portal-wlr, which starts no cast unless the compositor also announces a graphics-card buffer.
// A compositor without a card never does, so this announces one for it. The frames still travel through shared memory.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

typedef void (*Event)(void);
typedef void (*BufferEvent)(void*, void*, uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*CardBufferEvent)(void*, void*, uint32_t, uint32_t, uint32_t);
enum { bufferEvent = 0, cardBufferEvent = 5, eventCount = 7, formatXRGB = 0x34325258 };

static Event* portalEvents;
static Event events[eventCount];

static void announceBoth(void* data, void* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride)
{
    ((BufferEvent)portalEvents[bufferEvent])(data, frame, format, width, height, stride);
    ((CardBufferEvent)portalEvents[cardBufferEvent])(data, frame, formatXRGB, width, height);
}

int wl_proxy_add_listener(void* proxy, Event* listener, void* data)
{
    const char* (*classOf)(void*) = dlsym(RTLD_NEXT, "wl_proxy_get_class");
    int (*addListener)(void*, Event*, void*) = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(classOf(proxy), "zwlr_screencopy_frame_v1") == 0) {
        portalEvents = listener;
        listener = memcpy(events, portalEvents, sizeof events);
        events[bufferEvent] = (Event)announceBoth;
    }
    return addListener(proxy, listener, data);
}
