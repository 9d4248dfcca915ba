/* A Modbus TCP server for the Modbus tests, on 127.0.0.1 at a free port.
 *
 *   vornv-modbus-server [--silent] [--delay MS] [--coils START:V,V..] [--discrete START:V,V..]
 *                       [--holding START:V,V..] [--input START:V,V..]
 *
 * Each table holds the values given from its start address; a request outside a table is
 * answered with exception 2 (illegal data address). It prints "ready PORT" once it listens
 * and one line per request it receives: "request SLAVE FUNCTION ADDRESS COUNT [V,V..]", the
 * values for writes. --silent accepts and reads requests but never answers; --delay holds
 * every answer back. Several clients may be connected at once. It ends when its standard
 * input closes. */
#include <errno.h>
#include <modbus.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Limits what one option can give; parsing stops at this many values. */
#define MAX_VALUES 1024

/* values[0] belongs to address start, values[1] to the one after it, and so on; count tells how
   many are in use. */
struct table {
    int start;
    int count;
    unsigned values[MAX_VALUES];
};

/* Turns "10:1,0,1" into start 10 and three values. Returns -1 when the colon is missing or a value
   is not a number; an empty list after the colon gives a table without values. */
static int parse_table(const char *text, struct table *table)
{
    char *end = NULL;
    const char *cursor;
    /* Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal. */
    table->start = (int)strtol(text, &end, 0);
    if (!end || *end != ':')
        return -1;
    cursor = end + 1;
    table->count = 0;
    while (*cursor && table->count < MAX_VALUES) {
        table->values[table->count++] = (unsigned)strtoul(cursor, &end, 0);
        /* strtoul() leaves end at the cursor when it finds no number; without this check the loop
           would never move on. */
        if (end == cursor)
            return -1;
        cursor = *end == ',' ? end + 1 : end;
    }
    return 0;
}

/* Modbus sends the high byte first: 01 2C gives 256 + 44 = 300. */
static unsigned word_at(const uint8_t *bytes)
{
    return ((unsigned)bytes[0] << 8) | bytes[1];
}

/* One line per request; the values of a write follow its count. */
static void log_request(const uint8_t *query, int offset)
{
    const int function = query[offset];
    const unsigned address = word_at(query + offset + 1);
    /* For functions 5 and 6 this word is the value to write, not a count, so those cases print a
       count of 1 themselves. */
    unsigned count = word_at(query + offset + 3);
    unsigned i;
    /* The slave number is the last byte of the header, just before the function code. */
    printf("request %d %d %u", query[offset - 1], function, address);
    switch (function) {
    case 5:
        printf(" 1 %d", word_at(query + offset + 3) ? 1 : 0);
        break;
    case 6:
        printf(" 1 %u", word_at(query + offset + 3));
        break;
    case 15:
        printf(" %u ", count);
        /* Coils are packed eight to a byte, lowest bit first, after the address, the count and a
           byte count. Coil 9 of a request is bit 1 of the second data byte. */
        for (i = 0; i < count; ++i)
            printf(i ? ",%d" : "%d", (query[offset + 6 + i / 8] >> (i % 8)) & 1);
        break;
    case 16:
        printf(" %u ", count);
        /* Registers take two bytes each, so the third one starts at offset + 6 + 4. */
        for (i = 0; i < count; ++i)
            printf(i ? ",%u" : "%u", word_at(query + offset + 6 + 2 * i));
        break;
    default:
        printf(" %u", count);
        break;
    }
    printf("\n");
    /* Output to a pipe is buffered in blocks; without the flush the test would not see the line
       while the server runs. */
    fflush(stdout);
}

static void sleep_ms(int ms)
{
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (long)(ms % 1000) * 1000000L;
    /* When a signal interrupts it, nanosleep() writes the time left into the same struct, so the
       loop sleeps only the rest. */
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

int main(int argc, char **argv)
{
    /* A table that no option fills keeps a count of 0, so requests to it are answered with the
       exception. */
    struct table coils = {0, 0, {0}}, discrete = {0, 0, {0}}, holding = {0, 0, {0}}, input = {0, 0, {0}};
    int silent = 0, delay_ms = 0, i, listener, highest;
    modbus_t *context;
    modbus_mapping_t *mapping;
    struct sockaddr_in bound;
    socklen_t bound_length = sizeof bound;
    fd_set watched;

    for (i = 1; i < argc; ++i) {
        struct table *table = NULL;
        if (!strcmp(argv[i], "--silent")) {
            silent = 1;
            continue;
        }
        /* A "--delay" without a number after it falls through and ends as a bad argument below. */
        if (!strcmp(argv[i], "--delay") && i + 1 < argc) {
            delay_ms = atoi(argv[++i]);
            continue;
        }
        if (!strcmp(argv[i], "--coils"))
            table = &coils;
        else if (!strcmp(argv[i], "--discrete"))
            table = &discrete;
        else if (!strcmp(argv[i], "--holding"))
            table = &holding;
        else if (!strcmp(argv[i], "--input"))
            table = &input;
        /* The index moves on only if a table was chosen and a value follows, so the message names
           either the option or the list that was wrong. */
        if (!table || i + 1 >= argc || parse_table(argv[++i], table) != 0) {
            fprintf(stderr, "vornv-modbus-server: bad argument %s\n", argv[i]);
            return 2;
        }
    }

    /* Port 0 lets the system pick a free one, which getsockname() finds out below. */
    context = modbus_new_tcp("127.0.0.1", 0);
    mapping = modbus_mapping_new_start_address(coils.start, coils.count, discrete.start, discrete.count,
                                               holding.start, holding.count, input.start, input.count);
    if (!context || !mapping) {
        fprintf(stderr, "vornv-modbus-server: %s\n", modbus_strerror(errno));
        return 1;
    }
    /* The mapping's arrays count from 0 whatever the start address: with coils from 10, address 12
       is tab_bits[2]. */
    for (i = 0; i < coils.count; ++i)
        mapping->tab_bits[i] = coils.values[i] ? 1 : 0;
    for (i = 0; i < discrete.count; ++i)
        mapping->tab_input_bits[i] = discrete.values[i] ? 1 : 0;
    for (i = 0; i < holding.count; ++i)
        mapping->tab_registers[i] = (uint16_t)holding.values[i];
    for (i = 0; i < input.count; ++i)
        mapping->tab_input_registers[i] = (uint16_t)input.values[i];

    listener = modbus_tcp_listen(context, 8);
    if (listener < 0 || getsockname(listener, (struct sockaddr *)&bound, &bound_length) != 0) {
        fprintf(stderr, "vornv-modbus-server: listen: %s\n", modbus_strerror(errno));
        return 1;
    }
    /* Printed only after listening has begun, so a test that connects on reading this line is not
       turned away. */
    printf("ready %d\n", ntohs(bound.sin_port));
    fflush(stdout);

    FD_ZERO(&watched);
    FD_SET(STDIN_FILENO, &watched);
    FD_SET(listener, &watched);
    highest = listener;
    for (;;) {
        /* select() overwrites the set it is given, so each pass works on a copy and watched keeps
           the full list. */
        fd_set ready = watched;
        int fd;
        if (select(highest + 1, &ready, NULL, NULL, NULL) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (FD_ISSET(STDIN_FILENO, &ready)) {
            char buffer[64];
            /* Anything typed or sent here is dropped; only the end of input, or a read error,
               stops the server. */
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
        /* A client accepted during this pass can raise highest, but it is not in ready, so its
           turn comes in the next pass. */
        for (fd = 0; fd <= highest; ++fd) {
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            int length;
            if (fd == STDIN_FILENO || !FD_ISSET(fd, &ready))
                continue;
            if (fd == listener) {
                const int client = accept(listener, NULL, NULL);
                if (client >= 0) {
                    FD_SET(client, &watched);
                    if (client > highest)
                        highest = client;
                }
                continue;
            }
            /* One context serves all clients, so it must point at this client's socket before both
               the receive and the reply. */
            modbus_set_socket(context, fd);
            length = modbus_receive(context, query);
            if (length > 0) {
                /* Logged before the silent check and the delay, so a test can see requests that
                   get a late answer or none. */
                log_request(query, modbus_get_header_length(context));
                if (silent)
                    continue;
                /* This holds up the whole server, other clients included. */
                if (delay_ms > 0)
                    sleep_ms(delay_ms);
                /* Writes are carried out on the shared mapping here, so later reads by any client
                   see them. */
                modbus_reply(context, query, length, mapping);
            } else if (length < 0) {
                /* A negative length means that the client has gone or the receive failed; its
                   socket is dropped and the others go on. */
                close(fd);
                FD_CLR(fd, &watched);
            }
        }
    }
    modbus_mapping_free(mapping);
    modbus_free(context);
    return 0;
}
