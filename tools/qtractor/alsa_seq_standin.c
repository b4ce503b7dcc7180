/* A stand-in for the ALSA sequencer calls Qtractor makes, preloaded into it on
 * machines without the snd-seq kernel module (containers, CI runners).
 *
 * Qtractor refuses to start its engine when snd_seq_open fails, even for a
 * session with audio tracks only. Here every client opens, every port and
 * queue is created, nothing ever arrives and whatever is sent is dropped:
 * MIDI goes nowhere, audio and plug-ins run as on a desktop. The poll
 * descriptor is the read end of a pipe nobody writes to, so Qtractor's input
 * thread and socket notifier wait as they would on a quiet sequencer.
 *
 * Only the snd_seq_* functions are replaced; everything else (snd_midi_event,
 * snd_timer, the event type table) stays the real library's. The symbols carry
 * the library's own version, ALSA_0.9, so they bind in its place.
 */

#include <alsa/asoundlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The ALSA header only declares this type, so callers hold it by pointer and its contents can be
   chosen freely here. Both pipe ends belong to the handle until snd_seq_close. */
struct _snd_seq {
    int client;
    int pipe[2];
    int next_port;
    int next_queue;
    char name[64];
};

/* Callers reserve room for these records through the matching _sizeof functions, so the layouts
   need not match the library's. A new field is safe to add as long as the _sizeof function and the
   accessors are built from the same definition. */
struct _snd_seq_client_info { int client; char name[64]; };
struct _snd_seq_port_info {
    snd_seq_addr_t addr;
    char name[64];
    unsigned int capability;
    int timestamping, realtime, queue;
};
struct _snd_seq_port_subscribe { snd_seq_addr_t sender, dest; };
struct _snd_seq_query_subscribe {
    snd_seq_addr_t root, addr;
    int type, index;
};
struct _snd_seq_queue_status { snd_seq_tick_time_t tick; };
struct _snd_seq_queue_tempo { unsigned int tempo, skew, skew_base; int ppq; };
struct _snd_seq_queue_timer { int type; };
struct _snd_seq_remove_events { unsigned int condition; int queue, channel, tag; };

/* Shared by all handles in the process, so that each open gets its own number. */
static int next_client = 128;

/* The 64 is the size of the name fields, so the target must be at least that large. Longer names
   are cut to 63 characters plus the terminator, and NULL becomes an empty name. */
static void copy_name(char *to, const char *from)
{
    snprintf(to, 64, "%s", from ? from : "");
}

int snd_seq_open(snd_seq_t **handle, const char *name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    /* Zeroed memory gives an empty name and makes port and queue numbers start at 0. */
    snd_seq_t *seq = calloc(1, sizeof *seq);
    if (seq == NULL)
        return -ENOMEM;
    /* The write end stays open although nothing is written: closing it would make the read end
       report a hang-up and wake every poll at once. */
    if (pipe(seq->pipe) != 0) {
        free(seq);
        return -errno;
    }
    /* Without these flags, programs started by the host would inherit both ends. */
    fcntl(seq->pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(seq->pipe[1], F_SETFD, FD_CLOEXEC);
    /* The atomic step gives two threads opening at once different numbers. Relaxed order is
       enough, since no other data depends on the counter. */
    seq->client = __atomic_fetch_add(&next_client, 1, __ATOMIC_RELAXED);
    *handle = seq;
    return 0;
}

/* The handle and the descriptor given out for polling are both invalid afterwards, so whatever
   polls it must have stopped. */
int snd_seq_close(snd_seq_t *seq)
{
    if (seq == NULL)
        return -EINVAL;
    close(seq->pipe[0]);
    close(seq->pipe[1]);
    free(seq);
    return 0;
}

int snd_seq_set_client_name(snd_seq_t *seq, const char *name) { copy_name(seq->name, name); return 0; }
int snd_seq_client_id(snd_seq_t *seq) { return seq->client; }

int snd_seq_poll_descriptors_count(snd_seq_t *seq, short events) { (void) seq; (void) events; return 1; }
/* Returns how many entries were filled, which is 0 when the caller has no room. */
int snd_seq_poll_descriptors(snd_seq_t *seq, struct pollfd *pfds, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    pfds[0].fd = seq->pipe[0];
    /* Only reading makes sense on this end of the pipe. A request for POLLOUT alone leaves no
       event to wait for. */
    pfds[0].events = events & POLLIN;
    pfds[0].revents = 0;
    return 1;
}

/* Clients and ports: only the caller's own exist. */
size_t snd_seq_client_info_sizeof(void) { return sizeof(snd_seq_client_info_t); }
int snd_seq_client_info_get_client(const snd_seq_client_info_t *info) { return info->client; }
const char *snd_seq_client_info_get_name(snd_seq_client_info_t *info) { return info->name; }
void snd_seq_client_info_set_client(snd_seq_client_info_t *info, int client) { info->client = client; }
/* Answers for the handle's own client with the name set earlier; another number, even that of a
   second handle, is unknown. */
int snd_seq_get_any_client_info(snd_seq_t *seq, int client, snd_seq_client_info_t *info)
{
    if (client != seq->client)
        return -ENOENT;
    info->client = client;
    copy_name(info->name, seq->name);
    return 0;
}
/* The error ends an enumeration at its first step, so a caller listing clients finds none, not
   even itself. */
int snd_seq_query_next_client(snd_seq_t *seq, snd_seq_client_info_t *info) { (void) seq; (void) info; return -ENOENT; }

size_t snd_seq_port_info_sizeof(void) { return sizeof(snd_seq_port_info_t); }
int snd_seq_port_info_get_port(const snd_seq_port_info_t *info) { return info->addr.port; }
const char *snd_seq_port_info_get_name(const snd_seq_port_info_t *info) { return info->name; }
unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t *info) { return info->capability; }
/* Sequencer addresses hold client and port in one byte each, so a larger number loses its upper
   bits: 300 becomes 44. */
void snd_seq_port_info_set_client(snd_seq_port_info_t *info, int client) { info->addr.client = (unsigned char) client; }
void snd_seq_port_info_set_port(snd_seq_port_info_t *info, int port) { info->addr.port = (unsigned char) port; }
void snd_seq_port_info_set_timestamping(snd_seq_port_info_t *info, int enable) { info->timestamping = enable; }
void snd_seq_port_info_set_timestamp_real(snd_seq_port_info_t *info, int realtime) { info->realtime = realtime; }
void snd_seq_port_info_set_timestamp_queue(snd_seq_port_info_t *info, int queue) { info->queue = queue; }
/* Succeeds for every port number, created or not. Only the address is filled in; the name,
   capabilities and timestamp settings read as empty or zero, because creating or changing a port
   does not record them. */
int snd_seq_get_port_info(snd_seq_t *seq, int port, snd_seq_port_info_t *info)
{
    memset(info, 0, sizeof *info);
    info->addr.client = (unsigned char) seq->client;
    info->addr.port = (unsigned char) port;
    return 0;
}
int snd_seq_get_any_port_info(snd_seq_t *seq, int client, int port, snd_seq_port_info_t *info)
{
    return client == seq->client ? snd_seq_get_port_info(seq, port, info) : -ENOENT;
}
int snd_seq_set_port_info(snd_seq_t *seq, int port, snd_seq_port_info_t *info) { (void) seq; (void) port; (void) info; return 0; }
int snd_seq_query_next_port(snd_seq_t *seq, snd_seq_port_info_t *info) { (void) seq; (void) info; return -ENOENT; }

/* Numbers ports 0, 1, 2 and so on within each handle. Deleting a port does not free its number, so
   one handle never gives out the same number again before the counter overflows. */
int snd_seq_create_simple_port(snd_seq_t *seq, const char *name, unsigned int caps, unsigned int type)
{
    (void) name; (void) caps; (void) type;
    return seq->next_port++;
}
int snd_seq_delete_simple_port(snd_seq_t *seq, int port) { (void) seq; (void) port; return 0; }

/* Subscriptions are accepted and forgotten. */
size_t snd_seq_port_subscribe_sizeof(void) { return sizeof(snd_seq_port_subscribe_t); }
/* The address is copied, so the caller's own need not live on. */
void snd_seq_port_subscribe_set_sender(snd_seq_port_subscribe_t *info, const snd_seq_addr_t *addr) { info->sender = *addr; }
void snd_seq_port_subscribe_set_dest(snd_seq_port_subscribe_t *info, const snd_seq_addr_t *addr) { info->dest = *addr; }
int snd_seq_subscribe_port(snd_seq_t *seq, snd_seq_port_subscribe_t *sub) { (void) seq; (void) sub; return 0; }
int snd_seq_unsubscribe_port(snd_seq_t *seq, snd_seq_port_subscribe_t *sub) { (void) seq; (void) sub; return 0; }

size_t snd_seq_query_subscribe_sizeof(void) { return sizeof(snd_seq_query_subscribe_t); }
int snd_seq_query_subscribe_get_index(const snd_seq_query_subscribe_t *info) { return info->index; }
/* Points into the record itself and is valid only as long as that is. */
const snd_seq_addr_t *snd_seq_query_subscribe_get_addr(const snd_seq_query_subscribe_t *info) { return &info->addr; }
void snd_seq_query_subscribe_set_root(snd_seq_query_subscribe_t *info, const snd_seq_addr_t *addr) { info->root = *addr; }
void snd_seq_query_subscribe_set_type(snd_seq_query_subscribe_t *info, snd_seq_query_subs_type_t type) { info->type = (int) type; }
void snd_seq_query_subscribe_set_index(snd_seq_query_subscribe_t *info, int index) { info->index = index; }
/* Callers raise the index until an error comes, so failing at once means no subscribers, even
   after a successful snd_seq_subscribe_port. */
int snd_seq_query_port_subscribers(snd_seq_t *seq, snd_seq_query_subscribe_t *subs) { (void) seq; (void) subs; return -ENOENT; }

/* Queues exist and keep their tempo; their clock stands still. */
int snd_seq_alloc_queue(snd_seq_t *seq) { return seq->next_queue++; }
int snd_seq_free_queue(snd_seq_t *seq, int q) { (void) seq; (void) q; return 0; }
/* Starting, stopping or changing a queue reports success without effect. A tempo given this way
   does not reach queue_tempo, which only snd_seq_set_queue_tempo changes. */
int snd_seq_control_queue(snd_seq_t *seq, int q, int type, int value, snd_seq_event_t *ev)
{
    (void) seq; (void) q; (void) type; (void) value; (void) ev;
    return 0;
}

size_t snd_seq_queue_status_sizeof(void) { return sizeof(snd_seq_queue_status_t); }
snd_seq_tick_time_t snd_seq_queue_status_get_tick_time(const snd_seq_queue_status_t *info) { return info->tick; }
/* The tick is 0 for every queue, running or not, so code that waits for it to advance would wait
   forever. */
int snd_seq_get_queue_status(snd_seq_t *seq, int q, snd_seq_queue_status_t *status)
{
    (void) seq; (void) q;
    status->tick = 0;
    return 0;
}

/* One record serves all queues and handles. Tempo is in microseconds per quarter note, so 500000
   is 120 BPM; equal skew and base mean normal speed. */
static struct _snd_seq_queue_tempo queue_tempo = { 500000, 0x10000, 0x10000, 96 };
size_t snd_seq_queue_tempo_sizeof(void) { return sizeof(snd_seq_queue_tempo_t); }
unsigned int snd_seq_queue_tempo_get_skew(const snd_seq_queue_tempo_t *info) { return info->skew; }
unsigned int snd_seq_queue_tempo_get_skew_base(const snd_seq_queue_tempo_t *info) { return info->skew_base; }
void snd_seq_queue_tempo_set_tempo(snd_seq_queue_tempo_t *info, unsigned int tempo) { info->tempo = tempo; }
void snd_seq_queue_tempo_set_ppq(snd_seq_queue_tempo_t *info, int ppq) { info->ppq = ppq; }
void snd_seq_queue_tempo_set_skew(snd_seq_queue_tempo_t *info, unsigned int skew) { info->skew = skew; }
void snd_seq_queue_tempo_set_skew_base(snd_seq_queue_tempo_t *info, unsigned int base) { info->skew_base = base; }
int snd_seq_get_queue_tempo(snd_seq_t *seq, int q, snd_seq_queue_tempo_t *tempo)
{
    (void) seq; (void) q;
    *tempo = queue_tempo;
    /* A caller may have stored a record whose skew base was left at zero. Dividing by it would
       fail, so both values are replaced and their ratio is 1. */
    if (tempo->skew_base == 0)
        tempo->skew = tempo->skew_base = 0x10000;
    return 0;
}
/* Stores the whole record, including fields the caller did not set, so callers should read the
   tempo first and then change it. A tempo set for queue 1 is also what queue 0 reports. */
int snd_seq_set_queue_tempo(snd_seq_t *seq, int q, snd_seq_queue_tempo_t *tempo)
{
    (void) seq; (void) q;
    queue_tempo = *tempo;
    return 0;
}

size_t snd_seq_queue_timer_sizeof(void) { return sizeof(snd_seq_queue_timer_t); }
void snd_seq_queue_timer_set_type(snd_seq_queue_timer_t *info, snd_seq_queue_timer_type_t type) { info->type = (int) type; }
/* The timer's id is not kept, as no queue here is driven by a timer. */
void snd_seq_queue_timer_set_id(snd_seq_queue_timer_t *info, const snd_timer_id_t *id) { (void) info; (void) id; }
int snd_seq_set_queue_timer(snd_seq_t *seq, int q, snd_seq_queue_timer_t *timer) { (void) seq; (void) q; (void) timer; return 0; }

/* Events: nothing comes in, everything sent is dropped. */
int snd_seq_free_event(snd_seq_event_t *ev) { (void) ev; return 0; }
/* Zero tells the caller that nothing is left waiting in the output buffer. */
int snd_seq_event_output(snd_seq_t *seq, snd_seq_event_t *ev) { (void) seq; (void) ev; return 0; }
/* Reports the size of one event, as though it had been delivered, so the caller sees a success and
   does not retry. */
int snd_seq_event_output_direct(snd_seq_t *seq, snd_seq_event_t *ev) { (void) seq; (void) ev; return (int) sizeof *ev; }
/* Answers as a non-blocking sequencer with no input does, whatever mode the handle was opened in.
   The event pointer is cleared so that no stale one is used. */
int snd_seq_event_input(snd_seq_t *seq, snd_seq_event_t **ev) { (void) seq; *ev = NULL; return -EAGAIN; }
/* Zero ends loops that read for as long as events are pending. */
int snd_seq_event_input_pending(snd_seq_t *seq, int fetch_sequencer) { (void) seq; (void) fetch_sequencer; return 0; }
int snd_seq_drain_output(snd_seq_t *seq) { (void) seq; return 0; }
int snd_seq_drop_output(snd_seq_t *seq) { (void) seq; return 0; }
int snd_seq_drop_input(snd_seq_t *seq) { (void) seq; return 0; }

size_t snd_seq_remove_events_sizeof(void) { return sizeof(snd_seq_remove_events_t); }
void snd_seq_remove_events_set_condition(snd_seq_remove_events_t *info, unsigned int flags) { info->condition = flags; }
void snd_seq_remove_events_set_queue(snd_seq_remove_events_t *info, int queue) { info->queue = queue; }
/* The time is dropped because the record has no field for it; the other criteria are stored,
   though nothing reads them. */
void snd_seq_remove_events_set_time(snd_seq_remove_events_t *info, const snd_seq_timestamp_t *time) { (void) info; (void) time; }
void snd_seq_remove_events_set_channel(snd_seq_remove_events_t *info, int channel) { info->channel = channel; }
void snd_seq_remove_events_set_tag(snd_seq_remove_events_t *info, int tag) { info->tag = tag; }
/* Succeeds whatever the criteria, since sent events are never queued and there is nothing to
   remove. */
int snd_seq_remove_events(snd_seq_t *seq, snd_seq_remove_events_t *info) { (void) seq; (void) info; return 0; }
