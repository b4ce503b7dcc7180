/* A stereo pass-through LV2 plug-in that writes down every time:Position
 * object its host sends, with each property's key, atom type and value, the
 * event's frame in the cycle and the running sample count, one line each, to
 * the file named by QUILLANE_TIME_PROBE_LOG. It shows what a host such as
 * Qtractor really sends, next to Quillane on the same track.
 *
 * When QUILLANE_TIME_PROBE_NOTIFY_BAR names a bar (counted from 0, as
 * time:bar counts), a position in that bar makes the probe send a
 * state:StateChanged on its atom output, as a plug-in whose state changed
 * would: the host's answer to it (a modified mark) can then be checked.
 *
 * Test tooling only: the audio thread writes the line itself, which a host on
 * JACK's dummy backend tolerates.
 */

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_URI "urn:quillane-tools:time-probe"

enum { AUDIO_IN_L, AUDIO_IN_R, AUDIO_OUT_L, AUDIO_OUT_R, CONTROL_IN, NOTIFY_OUT };

typedef struct {
    LV2_URID_Map *map;
    LV2_URID_Unmap *unmap;
    LV2_URID atom_Object, atom_Blank, time_Position;
    LV2_URID atom_Long, atom_Int, atom_Float, atom_Double, atom_Bool;
    LV2_URID time_bar, state_StateChanged;
    LV2_Atom_Forge forge;
    LV2_Atom_Sequence *notify;
    long long notify_bar;
    const float *in[2];
    float *out[2];
    const LV2_Atom_Sequence *control;
    FILE *log;
    uint64_t cycle, samples;
} Probe;

static LV2_Handle instantiate(const LV2_Descriptor *descriptor, double rate, const char *bundle,
                              const LV2_Feature *const *features)
{
    (void) descriptor; (void) bundle;
    Probe *probe = calloc(1, sizeof *probe);
    if (probe == NULL)
        return NULL;
    for (int i = 0; features[i]; ++i) {
        if (strcmp(features[i]->URI, LV2_URID__map) == 0)
            probe->map = features[i]->data;
        else if (strcmp(features[i]->URI, LV2_URID__unmap) == 0)
            probe->unmap = features[i]->data;
    }
    if (probe->map == NULL) {
        free(probe);
        return NULL;
    }
    LV2_URID_Map *m = probe->map;
    probe->atom_Object = m->map(m->handle, LV2_ATOM__Object);
    probe->atom_Blank = m->map(m->handle, LV2_ATOM__Blank);
    probe->time_Position = m->map(m->handle, LV2_TIME__Position);
    probe->atom_Long = m->map(m->handle, LV2_ATOM__Long);
    probe->atom_Int = m->map(m->handle, LV2_ATOM__Int);
    probe->atom_Float = m->map(m->handle, LV2_ATOM__Float);
    probe->atom_Double = m->map(m->handle, LV2_ATOM__Double);
    probe->atom_Bool = m->map(m->handle, LV2_ATOM__Bool);
    probe->time_bar = m->map(m->handle, LV2_TIME__bar);
    probe->state_StateChanged = m->map(m->handle, LV2_STATE__StateChanged);
    lv2_atom_forge_init(&probe->forge, m);
    const char *bar = getenv("QUILLANE_TIME_PROBE_NOTIFY_BAR");
    probe->notify_bar = bar && *bar ? atoll(bar) : -1;
    const char *path = getenv("QUILLANE_TIME_PROBE_LOG");
    probe->log = fopen(path && *path ? path : "/dev/null", "a");
    if (probe->log == NULL) {
        free(probe);
        return NULL;
    }
    setvbuf(probe->log, NULL, _IOLBF, 0);
    fprintf(probe->log, "instantiate rate=%.0f unmap=%s\n", rate, probe->unmap ? "yes" : "no");
    return probe;
}

static void connect_port(LV2_Handle handle, uint32_t port, void *data)
{
    Probe *probe = handle;
    switch (port) {
    case AUDIO_IN_L: case AUDIO_IN_R: probe->in[port - AUDIO_IN_L] = data; break;
    case AUDIO_OUT_L: case AUDIO_OUT_R: probe->out[port - AUDIO_OUT_L] = data; break;
    case CONTROL_IN: probe->control = data; break;
    case NOTIFY_OUT: probe->notify = data; break;
    default: break;
    }
}

/* The key's URI without the time namespace, or its number when the host has no unmap. */
static void print_key(const Probe *probe, LV2_URID key)
{
    const char *uri = probe->unmap ? probe->unmap->unmap(probe->unmap->handle, key) : NULL;
    if (uri == NULL)
        fprintf(probe->log, " urid%u", key);
    else if (strncmp(uri, LV2_TIME_PREFIX, strlen(LV2_TIME_PREFIX)) == 0)
        fprintf(probe->log, " time:%s", uri + strlen(LV2_TIME_PREFIX));
    else
        fprintf(probe->log, " <%s>", uri);
}

static void print_value(const Probe *probe, const LV2_Atom *value)
{
    const void *body = value + 1;
    if (value->type == probe->atom_Long && value->size >= 8)
        fprintf(probe->log, "=Long:%" PRId64, *(const int64_t *) body);
    else if (value->type == probe->atom_Int && value->size >= 4)
        fprintf(probe->log, "=Int:%" PRId32, *(const int32_t *) body);
    else if (value->type == probe->atom_Float && value->size >= 4)
        fprintf(probe->log, "=Float:%.9g", *(const float *) body);
    else if (value->type == probe->atom_Double && value->size >= 8)
        fprintf(probe->log, "=Double:%.17g", *(const double *) body);
    else if (value->type == probe->atom_Bool && value->size >= 4)
        fprintf(probe->log, "=Bool:%" PRId32, *(const int32_t *) body);
    else
        fprintf(probe->log, "=type%u[%u bytes]", value->type, value->size);
}

static void run(LV2_Handle handle, uint32_t frames)
{
    Probe *probe = handle;
    for (int c = 0; c < 2; ++c)
        if (probe->in[c] && probe->out[c] && probe->in[c] != probe->out[c])
            memcpy(probe->out[c], probe->in[c], frames * sizeof(float));
    int notify = 0;
    if (probe->control) {
        LV2_ATOM_SEQUENCE_FOREACH(probe->control, ev) {
            const LV2_Atom_Object *obj = (const LV2_Atom_Object *) &ev->body;
            if ((ev->body.type != probe->atom_Object && ev->body.type != probe->atom_Blank)
                || obj->body.otype != probe->time_Position)
                continue;
            fprintf(probe->log, "position cycle=%" PRIu64 " samples=%" PRIu64 " nframes=%u offset=%" PRId64,
                    probe->cycle, probe->samples, frames, ev->time.frames);
            LV2_ATOM_OBJECT_FOREACH(obj, prop) {
                print_key(probe, prop->key);
                print_value(probe, &prop->value);
                if (prop->key == probe->time_bar && prop->value.type == probe->atom_Long
                    && ((const LV2_Atom_Long *) &prop->value)->body == probe->notify_bar)
                    notify = 1;
            }
            fputc('\n', probe->log);
        }
    }
    if (probe->notify) {
        const uint32_t capacity = probe->notify->atom.size;
        lv2_atom_forge_set_buffer(&probe->forge, (uint8_t *) probe->notify, capacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&probe->forge, &sequence, 0);
        if (notify) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&probe->forge, 0);
            lv2_atom_forge_object(&probe->forge, &object, 0, probe->state_StateChanged);
            lv2_atom_forge_pop(&probe->forge, &object);
            fprintf(probe->log, "notify cycle=%" PRIu64 " state:StateChanged\n", probe->cycle);
        }
        lv2_atom_forge_pop(&probe->forge, &sequence);
    }
    ++probe->cycle;
    probe->samples += frames;
}

static void cleanup(LV2_Handle handle)
{
    Probe *probe = handle;
    fprintf(probe->log, "cleanup cycles=%" PRIu64 " samples=%" PRIu64 "\n", probe->cycle, probe->samples);
    fclose(probe->log);
    free(probe);
}

static const LV2_Descriptor descriptor = {
    PROBE_URI, instantiate, connect_port, NULL, run, NULL, cleanup, NULL
};

LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
