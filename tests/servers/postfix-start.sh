#!/usr/bin/env bash
# Starts a private Postfix for the sending tests, entirely inside DIR, and
# waits until it answers. Stop it with postfix-stop.sh DIR.
#
#   postfix-start.sh DIR SMTPS_PORT SUBMISSION_PORT [TRANSPORT]
#
# DIR must hold the certificates of make-test-ca.sh in DIR/certs. Both ports
# listen on 127.0.0.2 with the certificate good.pem: SMTPS_PORT with TLS from
# the first byte, SUBMISSION_PORT with STARTTLS required. Mail for
# alice, bob, carol and dave @example.test is delivered to the Maildirs
# DIR/mail/<name>/; any other recipient there is refused with a 5xx, and
# mail for other domains isn't relayed. TRANSPORT, when given (for example
# lmtp:inet:127.0.0.1:24 for a Dovecot LMTP listener), delivers the
# accepted mail there instead of to the Maildirs.
set -euo pipefail
dir=${1:?usage: postfix-start.sh DIR SMTPS_PORT SUBMISSION_PORT}
smtps_port=${2:?}
submission_port=${3:?}
transport=${4:-virtual}
dir=$(cd "$dir" && pwd)

chmod 0755 "$dir"
mkdir -p "$dir/conf" "$dir/queue" "$dir/data" "$dir/mail"
chown postfix:postfix "$dir/data" "$dir/mail"
uid=$(id -u postfix)
gid=$(id -g postfix)

cat > "$dir/conf/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $dir/queue
data_directory = $dir/data
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
shlib_directory = /usr/lib/postfix
meta_directory = /etc/postfix
mail_owner = postfix
setgid_group = postdrop
syslog_name = postfix-tamsivane-test
maillog_file_prefixes = $dir
maillog_file = $dir/postfix.log
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = mail.example.test
mydomain = example.test
mydestination =
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
local_recipient_maps =
relayhost =
smtputf8_enable = no
biff = no
smtpd_banner = \$myhostname ESMTP
smtpd_relay_restrictions = permit_mynetworks, reject_unauth_destination
smtpd_tls_cert_file = $dir/certs/good.pem
smtpd_tls_key_file = $dir/certs/good.key
smtpd_tls_security_level = encrypt
smtpd_tls_protocols = >=TLSv1.2
smtpd_tls_mandatory_protocols = >=TLSv1.2
virtual_mailbox_domains = example.test
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = inline:{ alice@example.test=alice/, bob@example.test=bob/, carol@example.test=carol/, dave@example.test=dave/ }
virtual_transport = $transport
virtual_minimum_uid = $uid
virtual_uid_maps = static:$uid
virtual_gid_maps = static:$gid
CONF

cat > "$dir/conf/master.cf" <<CONF
127.0.0.2:$smtps_port inet n - n - - smtpd -o smtpd_tls_wrappermode=yes
127.0.0.2:$submission_port inet n - n - - smtpd
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
smtp      unix  -       -       n       -       -       smtp
relay     unix  -       -       n       -       -       smtp
virtual   unix  -       n       n       -       -       virtual
lmtp      unix  -       -       n       -       -       lmtp
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
CONF

postfix -c "$dir/conf" start >"$dir/start.log" 2>&1 || { cat "$dir/start.log" >&2; exit 1; }

# Postfix binds with SO_REUSEPORT, so a port another test's Postfix took in
# the meantime doesn't fail here: both would listen and the kernel would share
# the connections out between them. Two listeners on a port mean the caller
# must try other ports.
listeners() {
  awk -v want="$(printf '0200007F:%04X' "$1")" '$2 == want && $4 == "0A"' /proc/net/tcp | wc -l
}
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.2/$submission_port") 2>/dev/null; then
    for port in "$smtps_port" "$submission_port"; do
      if [ "$(listeners "$port")" != 1 ]; then
        echo "postfix-start.sh: another server listens on port $port too" >&2
        postfix -c "$dir/conf" abort >/dev/null 2>&1 || true
        exit 1
      fi
    done
    exit 0
  fi
  sleep 0.1
done
echo "postfix did not start" >&2
cat "$dir/postfix.log" >&2 2>/dev/null || true
exit 1
