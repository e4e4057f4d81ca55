# bash completion for qzadm                                  -*- shell-script -*-
#
# Completes the command switches, each command's own switches (short and
# long), the words some switches take, file names after -f, and disk, array,
# controller and controller group numbers read from one `qzadm -M -qa`.

_qzadm_commands="-? --help -M --manage -C --create -CC --create-copy -D --delete
-T --transform -S --split -F --follow"
_qzadm_group_switches="-cg --controller-group"

# Switches of each command, as short:long pairs.
_qzadm_switches_manage="-q:--query -qa:--query-all -as:--add-spare -rs:--remove-spare
-ags:--add-global-spare -rgs:--remove-global-spare -ca:--cache-array -cd:--cache-disk
-cs:--check-start -ce:--check-end -cbs:--check-bitmap-start -cbe:--check-bitmap-end
-gs:--getstats -p:--priority -id:--initialize-disk -ptr:--prepare-to-remove
-rcv:--recover-array -rsc:--rescan -h:--hide -uh:--unhide -n:--name -a:--array
-ct:--controller -d:--disk -v:--verbose -b:--blink -ras:--remove-all-spares -t:--task
-ul:--unlink -sg:--smart-get -l:--log-number -at:--attributes -f:--flash
-spm:--set-power-management -sam:--set-acoustic-management -gpm:--get-power-management
-gam:--get-acoustic-management -sa:--scan-array -sp:--smart-poll"
_qzadm_switches_create="-l:--linear -v:--volume -r0:--raid0 -r1:--raid1 -r1n:--raid1n
-r10:--raid10 -r10n:--raid10n -r5:--raid5 -r50:--raid50 -sub:--sub-member
-sp:--spare-disk -d:--disk -s:--size -ns:--no-sync -ds:--d-spare -ca:--cache
-ms:--max-size -n:--name -p:--priority -pid:--preferred-id -led:--leave-existing-data
-z:--zero -sa:--scan-array"
_qzadm_switches_copy="-a:--array -l:--linear -v:--volume -r0:--raid0 -r1:--raid1
-r1n:--raid1n -r10:--raid10 -r10n:--raid10n -r5:--raid5 -r50:--raid50
-sub:--sub-member -sp:--spare-disk -d:--disk -s:--size -ds:--d-spare -ca:--cache
-ms:--max-size -n:--name -p:--priority -pid:--preferred-id -ul:--unlink -sa:--scan-array"
_qzadm_switches_delete="-a:--array -na:--no-ask"
_qzadm_switches_transform="-a:--array -d:--disk -l:--linear -v:--volume -r0:--raid0
-r1:--raid1 -r1n:--raid1n -r10:--raid10 -r10n:--raid10n -r5:--raid5 -r50:--raid50
-sub:--sub-member -s:--size -ds:--d-spare -ms:--max-size -p:--priority -ss:--same-size"
_qzadm_switches_split="-a:--array -d:--disk -nh:--no-hide -def:--default"
_qzadm_switches_follow="-ma:--mail-address -ms:--mail-server -fu:--from-user
-p:--program -d:--delay -s:--scan -tm:--test-mail"

# The command's name for a command switch; nothing for any other word.
_qzadm_command_name() {
    case $1 in
        -M | --manage) echo manage ;;
        -C | --create) echo create ;;
        -CC | --create-copy) echo copy ;;
        -D | --delete) echo delete ;;
        -T | --transform) echo transform ;;
        -S | --split) echo split ;;
        -F | --follow) echo follow ;;
        -\? | --help) echo help ;;
    esac
}

# What the value after a switch of a command is: "list:KIND" for lists of
# numbers, "word:W1 W2 ..." for fixed words, "file", "free" for a value
# that can't be guessed (a size, a name), or nothing for a switch alone.
_qzadm_value_kind() {
    local command=$1 switch=$2
    case $command:$switch in
        *:-cg | *:--controller-group) echo "list:group*" ;;
        manage:-a | manage:--array | delete:-a | delete:--array) echo "list:array*" ;;
        copy:-a | copy:--array | transform:-a | transform:--array | split:-a | split:--array)
            echo "word:array" ;;
        manage:-d | manage:--disk | create:-d | create:--disk | copy:-d | copy:--disk | \
            transform:-d | transform:--disk) echo "list:disk*" ;;
        create:-sp | create:--spare-disk | copy:-sp | copy:--spare-disk | split:-d | split:--disk)
            echo "list:disk" ;;
        manage:-ct | manage:--controller) echo "list:controller*" ;;
        manage:-l | manage:--log-number) echo "list:log*" ;;
        manage:-ca | manage:--cache-array | manage:-cd | manage:--cache-disk) echo "word:nc r w rw wr" ;;
        create:-ca | create:--cache | copy:-ca | copy:--cache) echo "word:r rw w nc" ;;
        manage:-t | manage:--task) echo "word:pause resume remove" ;;
        manage:-sa | manage:--scan-array | manage:-sp | manage:--smart-poll | \
            manage:-spm | manage:--set-power-management | manage:-sam | \
            manage:--set-acoustic-management) echo "word:on off" ;;
        manage:-p | manage:--priority | create:-p | create:--priority | copy:-p | copy:--priority | \
            transform:-p | transform:--priority) echo "word:1 2 3 4 5 6 7 8 9 10" ;;
        manage:-f | manage:--flash | follow:-p | follow:--program) echo "file" ;;
        manage:-n | manage:--name | create:-[sn] | create:--size | create:--name | \
            create:-sub | create:--sub-member | create:-pid | create:--preferred-id | \
            copy:-[sn] | copy:--size | copy:--name | copy:-sub | copy:--sub-member | \
            copy:-pid | copy:--preferred-id | transform:-s | transform:--size | \
            transform:-sub | transform:--sub-member | follow:-ma | follow:--mail-address | \
            follow:-ms | follow:--mail-server | follow:-fu | follow:--from-user | \
            follow:-d | follow:--delay) echo "free" ;;
    esac
}

# A word that stands in a list of numbers: a number or "*", quoted or not.
_qzadm_is_list_word() {
    [[ $1 =~ ^[0-9]+$ || $1 == '*' || $1 == '\*' || $1 == "'*'" || $1 == '"*"' ]]
}

# The qzadm to ask for numbers: the one being completed, else the one on PATH.
_qzadm_program() {
    local program=${COMP_WORDS[0]}
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    if [[ $program == */* && -x $program ]]; then
        printf '%s\n' "$program"
    else
        command -v qzadm
    fi
}

# "KIND NUMBER" lines from the full query; with -cg on the command line only
# of those groups. KIND is group, controller, disk or array.
_qzadm_inventory() {
    local program
    program=$(_qzadm_program) || return 0
    [[ -n $program ]] || return 0
    local -a run=("$program" -M -qa "${_qzadm_groups[@]}")
    command -v timeout >/dev/null && run=(timeout 5 "${run[@]}")
    "${run[@]}" 2>/dev/null </dev/null | awk '
        /^\+ Controller Group: / { print "group", $4; next }
        /^<CONTROLLER LIST>/ { kind = "controller"; rows = 0; next }
        /^<DISK LIST>/ { kind = "disk"; rows = 0; next }
        /^<ARRAY LIST>/ { kind = "array"; rows = 0; next }
        /^<VERSIONS>/ { kind = ""; next }
        /^-+ / { rows = (kind != ""); next }
        /^$/ { rows = 0; next }
        rows && $1 ~ /^[0-9]+$/ { print kind, $1 }'
}

# The numbers of one kind ("disk", "array*", ...; a trailing * adds "*").
_qzadm_numbers() {
    local kind=${1%\*}
    if [[ $kind == log ]]; then
        echo 0 1 2 3 4 5
    else
        _qzadm_inventory | awk -v kind="$kind" '$1 == kind && !seen[$2]++ { print $2 }'
    fi
    [[ $1 == *\* ]] && echo '*'
}

# The command's switches not yet given, both forms of each.
_qzadm_unused_switches() {
    local command=$1 pairs pair used word
    local -n table=_qzadm_switches_$command
    pairs="$table -cg:--controller-group"
    for pair in $pairs; do
        used=0
        for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
            [[ $word == "${pair%%:*}" || $word == "${pair#*:}" ]] && used=1
        done
        ((used)) || printf '%s %s ' "${pair%%:*}" "${pair#*:}"
    done
}

# Adds the words that begin with the word at the cursor. A "*" among them
# is offered quoted, so that the shell passes it on unexpanded.
_qzadm_reply_words() {
    local cur=$1 word words
    read -r -d '' -a words <<<"$2"
    for word in "${words[@]}"; do
        [[ $word == '*' ]] && word='\*'
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

_qzadm_reply_files() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -f -- "$1"))
}

# Finds the command and the -cg selection among the words before the cursor,
# into _qzadm_command and _qzadm_groups (locals of _qzadm).
_qzadm_scan_words() {
    local i word
    _qzadm_command=""
    _qzadm_groups=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -cg || $word == --controller-group ]]; then
            _qzadm_groups=(-cg)
            while ((i + 1 < COMP_CWORD)) && _qzadm_is_list_word "${COMP_WORDS[i + 1]}"; do
                ((i++))
                _qzadm_groups+=("${COMP_WORDS[i]//[\\\'\"]/}")
            done
            ((${#_qzadm_groups[@]} > 1)) || _qzadm_groups=()
        elif [[ -z $_qzadm_command ]]; then
            _qzadm_command=$(_qzadm_command_name "$word")
            [[ -n $_qzadm_command ]] || _qzadm_command=unknown
        fi
    done
}

# Completes the value of the switch that owns the cursor's position.
# Returns 1 when the cursor stands at no switch's value.
_qzadm_complete_value() {
    local command=$1 cur=$2 i=$((COMP_CWORD - 1)) kind
    while ((i > 0)) && _qzadm_is_list_word "${COMP_WORDS[i]}"; do ((i--)); done
    ((i > 0)) || return 1
    kind=$(_qzadm_value_kind "$command" "${COMP_WORDS[i]}")
    local given=$((COMP_CWORD - 1 - i))
    case $kind in
        list:*)
            _qzadm_reply_words "$cur" "$(_qzadm_numbers "${kind#list:}")"
            ((given > 0)) && return 1
            return 0 ;;
        word:array) ((given == 0)) || return 1
            _qzadm_reply_words "$cur" "$(_qzadm_numbers array)" ;;
        word:*) ((given == 0)) || return 1
            _qzadm_reply_words "$cur" "${kind#word:}" ;;
        file) ((given == 0)) || return 1
            _qzadm_reply_files "$cur" ;;
        free) ((given == 0)) || return 1 ;;
        *) return 1 ;;
    esac
}

_qzadm() {
    local cur=${COMP_WORDS[COMP_CWORD]} _qzadm_command
    local -a _qzadm_groups
    COMPREPLY=()
    _qzadm_scan_words
    case $_qzadm_command in
        "")
            _qzadm_complete_value top "$cur" && return 0
            _qzadm_reply_words "$cur" "$_qzadm_commands $_qzadm_group_switches" ;;
        help | unknown) ;;
        *)
            _qzadm_complete_value "$_qzadm_command" "$cur" && return 0
            _qzadm_reply_words "$cur" "$(_qzadm_unused_switches "$_qzadm_command")" ;;
    esac
    return 0
}

complete -F _qzadm qzadm
